#pragma once

// Safe file creation shared by every subsystem: private folders, whole-file writes that never
// leave a half-written file under the final name, and creation that never overwrites.

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "errors/app_error.h"
#include "shell/unique_fd.h"

namespace kovane::filesystem {

using shell::UniqueFd;

// Creates the folder and its missing parents with permission 0700 and sets 0700 on the folder
// itself also when it already existed.
AppStatus create_private_dir(const std::filesystem::path& dir);

enum class Overwrite { Replace, Refuse };

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and renames it
// into place. With Overwrite::Refuse an existing target is left alone and the write fails with
// the "already exists" error. `mode` is the new file's permission before the process's mask.
AppStatus write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                            Overwrite overwrite = Overwrite::Replace, mode_t mode = 0666);

// Creates a file that must not exist yet (O_EXCL: a file or link already there is an error) and
// returns it open for writing.
AppResult<UniqueFd> create_new_file(const std::filesystem::path& path, mode_t mode = 0666);

// Writes all of `bytes` to an open file.
AppStatus write_all(int fd, std::string_view bytes);

// A fresh name for a working file beside `target`: hidden, unique and recognised by the start-up
// sweep as this program's (kovane_working_files.h). Nothing is created.
std::filesystem::path working_file_beside(const std::filesystem::path& target);

// Flushes a folder's entries so that a rename inside it survives a crash; best effort.
void sync_dir(const std::filesystem::path& dir);

// Renames `from` to `to` only when nothing is at `to`; the check and the rename are one step.
AppStatus rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kovane::filesystem
