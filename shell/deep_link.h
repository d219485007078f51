#pragma once

// Links of the program's URL scheme: picking them out of a command line, and registering the
// program as the desktop's handler for the scheme (a desktop entry in the user's applications
// folder).

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::shell {

// Every argument that is a link of one of `schemes` ("kovane-capture:..."; the scheme is read
// without regard to case), in order. The program's own path (argv[0]) is skipped.
std::vector<std::string> links_in_arguments(std::span<const std::string> argv, std::span<const std::string> schemes);

// One Exec argument quoted as desktop entries require.
std::string desktop_exec_argument(std::string_view argument);

std::string scheme_handler_entry(std::string_view product_name, const std::filesystem::path& executable,
                                 std::span<const std::string> schemes);

// Writes `contents` to `path` unless it already holds exactly that; a temporary file is renamed
// into place. Returns whether the file was written.
std::expected<bool, std::string> write_file_if_changed(const std::filesystem::path& path, std::string_view contents);

}  // namespace kovane::shell
