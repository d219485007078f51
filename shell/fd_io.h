#pragma once

// Whole writes to a POSIX file descriptor.

#include <cstddef>

namespace kovane::shell {

// Writes all `size` bytes, again after interruptions; false (errno set) when the file refuses them.
bool write_fully(int fd, const void* data, std::size_t size);

}  // namespace kovane::shell
