#pragma once

// The update package: a .tar.gz holding exactly one regular file, the program, which is unpacked
// beside the installed program under a hidden temporary name (libarchive).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kovane::shell::updater {

// Unpacks `archive`, which must hold one regular file named `member` and nothing else (no other
// member, no link, no absolute or ".." name), into a working file beside `target` (named as every
// file written beside the user's files, created with O_EXCL, mode 0755, flushed to disk) and
// returns its path. More than `max_bytes` unpacked refuses it. On any failure nothing is left.
std::expected<std::filesystem::path, std::string> unpack_single_file(const std::filesystem::path& archive,
                                                                     std::string_view member,
                                                                     const std::filesystem::path& target,
                                                                     std::uint64_t max_bytes);

}  // namespace kovane::shell::updater
