#pragma once

// Reading a side track (cursor or keystroke lines) whose path comes from a library row: regular
// files only, opened so that a FIFO or device put in the file's place can never block the
// reader, and streamed in blocks so that memory does not grow with the file.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::filesystem {

// Lines longer than this are no track line; they are skipped unread.
inline constexpr std::size_t kMaxTrackLine = 1 << 20;

// Calls `line` for each line of the file, without its "\n" and one "\r" before that. A missing
// file is NotFound "The file could not be found."; a path that is not a regular file, a read
// error or bytes that are not UTF-8 fail the whole read with Io (the lines seen so far were
// already handed out: callers keep their result only on success).
AppStatus for_each_line(const std::filesystem::path& path, const std::function<void(std::string_view)>& line);

}  // namespace kovane::filesystem
