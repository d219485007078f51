/*
 * Picks scheme links out of an argument list and produces the desktop entry that makes the program
 * their handler. scheme_handler_entry composes the text, passing the executable through
 * desktop_exec_argument, and write_file_if_changed stores a text by filling a temporary file and
 * renaming it, so the target path isn't seen half written.
 */
#include "shell/deep_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "kovane_working_files.h"
#include "shell/fd_io.h"
#include "shell/unique_fd.h"

namespace kovane::shell {
namespace {

bool has_scheme(std::string_view argument, std::string_view scheme) {
  // The length check has to come first, as it makes reading the colon's position valid. With
  // "kovane-capture", "Kovane-Capture:open" matches, but "kovane-captures:open" has an "s" where
  // the colon belongs.
  if (argument.size() <= scheme.size() || argument[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), argument.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::vector<std::string> links_in_arguments(std::span<const std::string> argv, std::span<const std::string> schemes) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    for (const auto& scheme : schemes) {
      if (has_scheme(argv[i], scheme)) {
        links.push_back(argv[i]);
        // Without this, a link would be added twice when its scheme is listed twice.
        break;
      }
    }
  }
  return links;
}

std::string desktop_exec_argument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`=%";
  const bool needs_quotes = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  // First the Exec key's own quoting, then the escaping every string value of an entry gets.
  std::string quoted;
  if (needs_quotes) quoted.push_back('"');
  for (char c : argument) {
    // A percent sign starts a field code in an Exec line, so a literal one is doubled.
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted.push_back('\\');
    quoted.push_back(c);
  }
  if (needs_quotes) quoted.push_back('"');
  std::string out;
  // This pass runs over the quoting's own backslashes too: a "$" became a backslash and "$" above
  // and now gets two backslashes, while a backslash in the argument ends up as four.
  for (char c : quoted) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string scheme_handler_entry(std::string_view product_name, const std::filesystem::path& executable,
                                 std::span<const std::string> schemes) {
  std::string mime_types;
  for (const auto& scheme : schemes) mime_types += fmt::format("x-scheme-handler/{};", scheme);
  // The %u stays outside the quoted argument, so that the desktop replaces it with the link being
  // opened.
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name={}\n"
      "Exec={} %u\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "MimeType={}\n",
      product_name, desktop_exec_argument(executable.string()), mime_types);
}

std::expected<bool, std::string> write_file_if_changed(const std::filesystem::path& path, std::string_view contents) {
  // A file that can't be opened counts as changed, so a missing one goes on to be written.
  if (std::ifstream existing(path, std::ios::binary); existing) {
    std::string current{std::istreambuf_iterator<char>(existing), std::istreambuf_iterator<char>()};
    if (current == contents) return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", path.parent_path().string(), ec.message()));

  // A working file of this process's own, named as every file written beside the user's files is;
  // O_EXCL never writes through a file or link already there.
  const auto temporary = path.parent_path() / working_files::fresh_name(path.filename().string());
  {
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) return std::unexpected(fmt::format("cannot write {}: {}", temporary.string(), std::strerror(errno)));
    if (!write_fully(fd.get(), contents.data(), contents.size())) {
      // The reason is saved before unlink, which may overwrite errno.
      const std::string reason = std::strerror(errno);
      ::unlink(temporary.c_str());
      return std::unexpected(fmt::format("cannot write {}: {}", temporary.string(), reason));
    }
  }
  // Both names are in the same folder, so the rename swaps the file in one step.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    return std::unexpected(fmt::format("cannot replace {}: {}", path.string(), reason));
  }
  return true;
}

}  // namespace kovane::shell
