#pragma once

// What a crash leaves of the program's working files (a hidden file named by the working-file
// rule, kovane_working_files.h, whose maker is no longer running) and their removal. Nothing that
// is not such a file is ever removed: no look-alike name, no folder, no link, no file of a program
// still running.

#include <cstddef>
#include <filesystem>
#include <span>

namespace kovane::filesystem {

// True when `path` is a regular file (links not followed) named as a working file whose maker is
// gone: no process has its number, the one that has it has ended (not yet collected by its
// parent), or it started after the file was last written (this process too, so a run that got the
// number of the one before it, as in a sandbox, does not take that run's files for its own).
bool is_crash_leftover(const std::filesystem::path& path);

// Removes `path` when it is a crash leftover; true when it did. For writers that keep a list of
// the working files they have open, to hand each listed path over at the next start.
bool remove_if_crash_leftover(const std::filesystem::path& path);

// Removes the crash leftovers lying directly in each folder; gives how many went.
std::size_t sweep_crash_leftovers(std::span<const std::filesystem::path> folders);

}  // namespace kovane::filesystem
