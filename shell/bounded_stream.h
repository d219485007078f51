#pragma once

// A GInputStream that reads at most a given number of bytes from another stream: the body of
// a partial (206) response that ends before the file does.

#include <gio/gio.h>

#include <cstdint>

namespace kovane::shell {

// Takes a reference to `base`; the result is a new stream (transfer full).
GInputStream* bounded_input_stream_new(GInputStream* base, std::uint64_t limit);

}  // namespace kovane::shell
