#pragma once

// The tail of a capture that stopped without its finish. A capture is written in fragments (a
// header with its data after it); a crash or a full disk in the middle of writing one leaves a
// header whose data runs past the end of the file, or no data at all after it. Players then read
// a broken last picture, and some readers refuse the whole file. Cutting the file back to its last
// whole fragment gives a movie that plays to its end, and whose length is what it holds.

#include <cstdint>
#include <filesystem>

#include "core/core.h"
#include "errors/app_error.h"
#include "platform/native/media.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// Cuts a capture written in fragments back to the end of its last whole fragment when its tail is
// broken, and returns the bytes cut off. A whole file, or one not written in fragments, is left as
// it is (0). An error when the file cannot be read or shortened; it is then unchanged.
AppResult<std::uint64_t> cut_broken_tail(const std::filesystem::path& capture);

// The facts of a capture that no finish completed, read once its broken tail, if any, is cut off
// (a cut that fails is logged, and the file is read as it is).
runtime::Task<AppResult<native::MediaInfo>> probe_unfinished_capture(CoreRef core, std::filesystem::path capture);

}  // namespace kovane::recorder
