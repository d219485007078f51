/*
 * Decides which file, if any, an asset URL may open. asset_request_path turns the URL into a path
 * by text alone; resolve then follows links on disk and compares the canonical result with the
 * allowed entries. Entries are stored in lexical form and resolved again at each check. The mutex
 * covers only lookups and copies of the two containers, so slow file system calls happen outside
 * it.
 */
#include "shell/asset_scope.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "shell/uri_text.h"

namespace kovane::shell {
namespace {

AssetRefusal refusal(int status, std::string reason) {
  return AssetRefusal{status, std::move(reason)};
}

using CharPtr = std::unique_ptr<char, decltype(&std::free)>;

// realpath(3), or the lexical form when the path does not exist (yet).
std::filesystem::path canonical_or_lexical(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, which is why the pointer is
  // released with free.
  CharPtr resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (resolved) return std::filesystem::path(resolved.get());
  return path.lexically_normal();
}

// Root /home/u/lib covers /home/u/lib/a/b.mp4 when recursive, but not /home/u/library/b.mp4,
// because the character after the root must be a slash. "/" is handled apart, as its own text
// already ends in that slash. Without recursion only the root itself and its direct children
// match.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root, bool recursive) {
  if (path == root) return true;
  if (!recursive) return path.parent_path() == root;
  const std::string& root_text = root.native();
  const std::string& text = path.native();
  if (root_text == "/") return true;
  return text.size() > root_text.size() && text.starts_with(root_text) && text[root_text.size()] == '/';
}

}  // namespace

std::expected<std::filesystem::path, AssetRefusal> asset_request_path(std::string_view uri, std::string_view origin) {
  auto rest = path_below_origin(uri, origin);
  if (!rest) return std::unexpected(refusal(400, "not an asset request"));
  if (rest->size() < 2) return std::unexpected(refusal(400, "asset request without a path"));
  // Drops the slash that ends the origin: "/%2Fhome%2Fu%2Fclip.mp4" becomes "/home/u/clip.mp4",
  // whose leading slash comes from the first %2F.
  auto decoded = percent_decode(rest->substr(1));
  if (!decoded) return std::unexpected(refusal(400, "malformed percent-encoding"));
  // The path later goes to C functions, which would stop at a NUL and open a shorter name than the
  // one checked.
  if (decoded->find('\0') != std::string::npos) return std::unexpected(refusal(400, "NUL in asset path"));
  if (!decoded->starts_with('/')) return std::unexpected(refusal(400, "asset path is not absolute"));
  const std::filesystem::path path(*decoded);
  // Runs after decoding, so "%2E%2E" is caught too. Whole components are compared: "/a/../b" is
  // refused, while "/a/..b" passes.
  for (const auto& part : path) {
    if (part == "..") return std::unexpected(refusal(403, "asset path climbs with .."));
  }
  return path;
}

std::string asset_url_for(std::string_view origin, const std::filesystem::path& path) {
  return fmt::format("{}/{}", origin, percent_encode_component(path.native()));
}

std::expected<void, std::string> AssetScope::allow(const std::filesystem::path& path, bool recursive) {
  if (!path.is_absolute()) {
    return std::unexpected(fmt::format("asset scope needs an absolute path, got `{}`", path.string()));
  }
  const auto normal = path.lexically_normal();
  std::lock_guard lock(mutex_);
  // A folder already open recursively covers anything a single entry of that name could add, so
  // allowing it again without recursion does not narrow it. In the other direction, a recursive
  // entry replaces the single one.
  if (std::find(folders_.begin(), folders_.end(), normal) != folders_.end()) return {};
  if (!recursive) {
    singles_.insert(normal.native());
    return {};
  }
  singles_.erase(normal.native());
  folders_.push_back(normal);
  return {};
}

// A single entry covers only itself and its direct children, so it can match a path only by that
// path's name or its parent's. For /home/u/clip.mp4 the lookups are /home/u/clip.mp4 and /home/u,
// once for the canonical and once for the requested form.
bool AssetScope::single_allows(const std::filesystem::path& canonical, const std::filesystem::path& requested) const {
  // Looked up by name, then resolved at check time, as an entry may have become a link since it
  // was allowed.
  std::vector<std::filesystem::path> candidates;
  {
    std::lock_guard lock(mutex_);
    for (const auto* key : {&canonical, &requested}) {
      if (key->empty()) continue;
      for (const auto& name : {*key, key->parent_path()}) {
        if (singles_.contains(name.native())) candidates.push_back(name);
      }
    }
  }
  const auto allows_it = [&](const auto& entry) { return is_within(canonical, canonical_or_lexical(entry), false); };
  if (std::any_of(candidates.begin(), candidates.end(), allows_it)) return true;
  // An entry that leads elsewhere through a link is found only by resolving it: a request that is
  // about to be refused looks at every entry.
  std::vector<std::string> all;
  {
    std::lock_guard lock(mutex_);
    all.assign(singles_.begin(), singles_.end());
  }
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& entry) { return allows_it(std::filesystem::path(entry)); });
}

bool AssetScope::allows(const std::filesystem::path& canonical, const std::filesystem::path& requested) const {
  std::vector<std::filesystem::path> folders;
  {
    std::lock_guard lock(mutex_);
    folders = folders_;
  }
  // Folders are resolved at check time: a library folder may be created, or become a link,
  // after it was allowed.
  for (const auto& folder : folders) {
    if (is_within(canonical, canonical_or_lexical(folder), true)) return true;
  }
  return single_allows(canonical, requested);
}

bool AssetScope::contains(const std::filesystem::path& canonical) const {
  return allows(canonical, {});
}

std::expected<std::filesystem::path, AssetRefusal> AssetScope::resolve(std::string_view uri,
                                                                       std::string_view origin) const {
  auto requested = asset_request_path(uri, origin);
  if (!requested) return std::unexpected(requested.error());
  CharPtr resolved(::realpath(requested->c_str(), nullptr), &std::free);
  if (!resolved) {
    // Saved now because allows calls realpath itself and may overwrite errno. A missing file
    // outside the scope then gets the same 403 as an existing one; inside the scope it gets 404.
    const int error = errno;
    // Say nothing about what exists outside the scope.
    if (!allows(requested->lexically_normal(), {})) {
      return std::unexpected(refusal(403, "asset path is outside the allowed scope"));
    }
    if (error == EACCES) return std::unexpected(refusal(403, "asset is not readable"));
    return std::unexpected(refusal(404, fmt::format("asset not found: {}", std::strerror(error))));
  }
  const std::filesystem::path canonical(resolved.get());
  // Only the canonical path is tested against entries; the requested name merely helps to find
  // them. A link in an allowed folder that points outside the scope is therefore refused.
  if (!allows(canonical, requested->lexically_normal())) {
    return std::unexpected(refusal(403, "asset path is outside the allowed scope"));
  }
  struct stat st {};
  if (::stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::unexpected(refusal(404, "asset is not a file"));
  }
  return canonical;
}

}  // namespace kovane::shell
