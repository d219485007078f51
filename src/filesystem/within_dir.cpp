/*
 * Decides whether one path lies in another by bringing both to a resolved form and then matching
 * their components from the front. is_within_dir does both steps for a single pair, while
 * comparable_form and lies_within_any offer them apart for batches. A path that gets no form
 * counts as outside.
 */
#include "filesystem/within_dir.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "filesystem/resolved_paths.h"

namespace kovane::filesystem {
namespace {

bool has_parent_step(const std::filesystem::path& path) {
  return std::any_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  // Tried first because it follows links before it applies "..", so an existing "/a/link/../b" is
  // judged by where it really leads.
  std::filesystem::path canonical = std::filesystem::canonical(absolute, ec);
  if (!ec) return canonical;
  if (has_parent_step(absolute)) return std::nullopt;
  canonical = std::filesystem::weakly_canonical(absolute, ec);
  // This fallback works on the text alone, so links in the path stay unresolved.
  if (ec) return absolute.lexically_normal();
  return canonical;
}

// Without the empty element a trailing separator leaves, so "/a/b/" and "/a/b" compare equal.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts(path.begin(), path.end());
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

}  // namespace

std::optional<std::filesystem::path> comparable_form(const std::filesystem::path& path) {
  return resolved(path);
}

std::optional<std::filesystem::path> comparable_form(const std::filesystem::path& path, ResolvedPaths& folders) {
  // An absolute path without ".." is compared in its weakly canonical form (its canonical one
  // where it exists), as resolved() does.
  if (!path.is_absolute() || has_parent_step(path)) return resolved(path);
  auto form = folders.weakly_canonical(path);
  // The same textual fallback as in resolved(), so both overloads treat a failed resolution alike.
  if (!form) return path.lexically_normal();
  return std::move(form->path);
}

bool lies_within(const std::filesystem::path& inner_path, const std::filesystem::path& outer_path) {
  return lies_within_any(inner_path, {outer_path});
}

bool lies_within_any(const std::filesystem::path& inner_path, const std::vector<std::filesystem::path>& outer_paths) {
  const auto inner = components(inner_path);
  return std::any_of(outer_paths.begin(), outer_paths.end(), [&](const auto& outer_path) {
    const auto outer = components(outer_path);
    // The size test must come first, since std::equal would read past the end of a shorter inner.
    // Whole components are matched, so "/a/bc" is not within "/a/b", while "/a/b" is within
    // itself.
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
  });
}

bool is_within_dir(const std::filesystem::path& path, const std::filesystem::path& dir) {
  const auto inner_path = resolved(path);
  const auto outer_path = resolved(dir);
  if (!inner_path || !outer_path) return false;
  return lies_within(*inner_path, *outer_path);
}

}  // namespace kovane::filesystem
