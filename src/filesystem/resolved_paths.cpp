#include "filesystem/resolved_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace kovane::filesystem {
namespace {

// An absolute path written plainly: no empty, "." or ".." component and no separator at its end,
// so it is exactly its folder, a separator and its name.
bool is_plain(std::string_view text) {
  if (text.size() < 2 || text.front() != '/' || text.back() == '/') return false;
  for (std::size_t start = 1; start <= text.size();) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::filesystem::path joined(const std::filesystem::path& folder, std::string_view name) {
  std::string text = folder.native();
  if (text.empty() || text.back() != '/') text += '/';
  text += name;
  return std::filesystem::path(std::move(text));
}

}  // namespace

std::expected<ResolvedPaths::Form, std::error_code> ResolvedPaths::weakly_canonical(const std::filesystem::path& path) {
  // A name in a folder that is itself no link lies where the folder does, whether it exists or
  // not; a link, or a path written in any but its plain form, is resolved on its own.
  const std::string_view text = path.native();
  if (is_plain(text)) {
    const std::size_t slash = text.rfind('/');
    const std::string_view name = text.substr(slash + 1);
    if (const auto& folder = folder_form(slash == 0 ? std::string_view("/") : text.substr(0, slash))) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return Form{joined(*folder, name), S_ISREG(st.st_mode)};
      } else if (errno == ENOENT) {
        return Form{joined(*folder, name), false};
      }
    }
  }
  std::error_code ec;
  auto form = std::filesystem::weakly_canonical(path, ec);
  if (ec) return std::unexpected(ec);
  const bool regular = std::filesystem::is_regular_file(form, ec);
  return Form{std::move(form), regular};
}

const std::optional<std::filesystem::path>& ResolvedPaths::folder_form(std::string_view folder) {
  if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
  std::optional<std::filesystem::path> resolved;
  std::error_code ec;
  auto form = std::filesystem::weakly_canonical(std::filesystem::path(folder), ec);
  if (!ec) resolved = std::move(form);
  return folders_.emplace(std::string(folder), std::move(resolved)).first->second;
}

}  // namespace kovane::filesystem
