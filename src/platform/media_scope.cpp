/*
 * Decides whether a path may be granted and whether the grant covers a folder's contents. The text
 * is first checked as written, then resolved to its canonical form, split into name components and
 * compared with the home and library roots, which went through the same resolution. Being strictly
 * below a library root wins over the later refusals, so the order of the checks is part of the
 * rule. The single and the batch entry point share grant_for and differ in what they resolve once.
 */
#include "platform/media_scope.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "filesystem/resolved_paths.h"

namespace kovane::platform {
namespace {

namespace fs = std::filesystem;

// The names below the root of an absolute path.
std::vector<std::string> components(const fs::path& path) {
  // Dropping empty parts makes "/a/b/" and "/a/b" both give {"a", "b"}; the root itself gives an
  // empty list.
  std::vector<std::string> out;
  for (const auto& part : path.lexically_normal().relative_path()) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

using Components = std::vector<std::string>;

// True when `inner` is `outer` or lies beneath it, both given by their components.
bool is_within(const Components& inner, const Components& outer) {
  // This must come first, because std::equal reads as many elements of `inner` as `outer` has.
  // Whole names are compared, so "/a/bc" is not within "/a/b".
  if (outer.size() > inner.size()) return false;
  return std::equal(outer.begin(), outer.end(), inner.begin());
}

bool is_strictly_within(const Components& inner, const Components& outer) {
  return is_within(inner, outer) && inner.size() > outer.size();
}

std::optional<char> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<char>(c - 'A' + 10);
  return std::nullopt;
}

// An escape that a later decoding step could turn into a traversal ("%2e%2e", "%2f", or "%25"
// for a second round).
bool has_escaped_separator(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != '%') continue;
    auto high = hex_value(text[i + 1]);
    auto low = hex_value(text[i + 2]);
    if (!high || !low) continue;
    // "%2e" gives 2 * 16 + 14 = 46, which is '.'. A '%' without two hex digits after it, as in
    // "100%" or "%zz", is passed over as plain text.
    const char decoded = static_cast<char>(*high * 16 + *low);
    if (decoded == '.' || decoded == '/' || decoded == '\\' || decoded == '%' || decoded == '\0') return true;
  }
  return false;
}

// Falls back to the purely textual form when the file system reports an error, so a root always
// has some form to compare with.
fs::path canonical_or_self(const fs::path& path) {
  std::error_code ec;
  auto canonical = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : canonical;
}

// The roots in the form the grants are judged against.
struct ResolvedRoots {
  std::optional<Components> home;
  std::vector<Components> library;
};

ResolvedRoots resolve_roots(const MediaScopeRoots& roots) {
  ResolvedRoots resolved;
  // An empty home leaves the optional unset, and grant_for then skips the home check.
  if (!roots.home.empty()) resolved.home = components(canonical_or_self(roots.home));
  for (const auto& root : roots.library) resolved.library.push_back(components(canonical_or_self(root)));
  return resolved;
}

// `folders`, when given, resolves the path with its folder's form.
std::expected<MediaGrant, std::string> grant_for(std::string_view text, const ResolvedRoots& roots,
                                                 filesystem::ResolvedPaths* folders) {
  if (text.empty()) return std::unexpected(std::string("an empty path cannot be granted"));
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("the path holds a NUL byte"));
  if (text.front() != '/') return std::unexpected(fmt::format("`{}` is not an absolute path", text));
  if (has_escaped_separator(text)) return std::unexpected(fmt::format("`{}` holds a percent-encoded escape", text));
  const fs::path raw(text);
  for (const auto& part : raw) {
    // Looked for in the raw path, since resolving would remove the ".." and hide that it was
    // there.
    if (part == "..") return std::unexpected(fmt::format("`{}` climbs out of its folder with ..", text));
  }

  std::error_code ec;
  fs::path canonical;
  std::optional<bool> regular;
  if (folders) {
    auto form = folders->weakly_canonical(raw);
    if (!form) return std::unexpected(fmt::format("`{}` cannot be resolved: {}", text, form.error().message()));
    canonical = std::move(form->path);
    regular = form->regular_file;
  } else {
    canonical = fs::weakly_canonical(raw, ec);
    if (ec) return std::unexpected(fmt::format("`{}` cannot be resolved: {}", text, ec.message()));
  }
  // "/a/b/" grants the same folder as "/a/b".
  if (!canonical.has_filename() && canonical.has_parent_path() && canonical != canonical.root_path()) {
    // The parent of "/a/b/" is "/a/b". The file answer belonged to the path with its slash, so it
    // is dropped and asked again below.
    canonical = canonical.parent_path();
    regular.reset();
  }

  const bool recursive = !(regular ? *regular : fs::is_regular_file(canonical, ec));
  const Components parts = components(canonical);
  for (const auto& root : roots.library) {
    // Comes before the hidden-name check: with the root "/home/u/.local/share/app", the path
    // "/home/u/.local/share/app/shots" is granted although ".local" is hidden.
    if (is_strictly_within(parts, root)) return MediaGrant{canonical, recursive};
  }

  if (parts.empty()) return std::unexpected(fmt::format("`{}` is the root folder", text));
  // The path takes the outer role here: for the home "/home/u", both "/home" and "/home/u" are
  // refused, while "/home/u/Videos" goes on.
  if (roots.home && is_within(*roots.home, parts)) {
    return std::unexpected(fmt::format("`{}` is the home folder or a folder above it", text));
  }
  for (const auto& root : roots.library) {
    // Catches a library root itself as well as its parents, since the loop above accepts only what
    // lies strictly below.
    if (is_within(root, parts)) {
      return std::unexpected(fmt::format("`{}` holds the application's own data", text));
    }
  }
  for (const auto& part : parts) {
    if (part.starts_with('.')) return std::unexpected(fmt::format("`{}` is or lies in a hidden file or folder", text));
  }
  return MediaGrant{canonical, recursive};
}

}  // namespace

std::expected<MediaGrant, std::string> media_grant_for(std::string_view text, const MediaScopeRoots& roots) {
  return grant_for(text, resolve_roots(roots), nullptr);
}

std::vector<std::expected<MediaGrant, std::string>> media_grants_for(const std::vector<std::string>& paths,
                                                                     const MediaScopeRoots& roots) {
  // Every path gives one entry at its own index; a refusal does not stop the rest.
  const ResolvedRoots resolved = resolve_roots(roots);
  filesystem::ResolvedPaths folders;
  std::vector<std::expected<MediaGrant, std::string>> grants;
  grants.reserve(paths.size());
  for (const auto& path : paths) grants.push_back(grant_for(path, resolved, &folders));
  return grants;
}

}  // namespace kovane::platform
