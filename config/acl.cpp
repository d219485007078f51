/*
 * Resolves permission references into two tables, one of granted and one of denied commands, and
 * answers lookups against them. Resolution finds the manifest and permission behind each reference
 * and files a copy of the capability's window, webview and context limits under the key of every
 * command the permission names. Lookups search by that same key, so a caller has to pass the form
 * that command_key builds. Denials are consulted first, and a command found in neither table is
 * refused.
 */
#include "config/acl.h"

#include <fnmatch.h>

#include <algorithm>

namespace kovane::config {
namespace {

// Both members are views into the reference text or the app manifest constant, so a value must not
// outlive the string it was split from.
struct PermissionRef {
  std::string_view manifest;
  std::string_view identifier;
};

// "allow-x" names the app's manifest; "core:event:allow-listen" the manifest before the last colon.
PermissionRef split_reference(std::string_view reference) {
  // The last colon is the separator because manifest names may contain colons themselves:
  // splitting at the first would look for a manifest "core".
  auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {kAppManifestName, reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view label) {
  // fnmatch needs a terminated string, which a view does not guarantee. An empty pattern list
  // matches no label.
  std::string text(label);
  return std::ranges::any_of(patterns, [&](const std::string& p) { return fnmatch(p.c_str(), text.c_str(), 0) == 0; });
}

bool entry_matches(const ResolvedCommand& entry, const CommandCaller& caller) {
  auto context = caller.local ? ExecutionContext::Local : ExecutionContext::Remote;
  if (entry.context != context) return false;
  // One matching label is enough, so a capability with no webview patterns still applies through
  // its window patterns.
  return matches_any(entry.windows, caller.window_label) || matches_any(entry.webviews, caller.webview_label);
}

bool table_matches(const CommandTable& table, std::string_view command, const CommandCaller& caller) {
  auto it = table.find(command);
  if (it == table.end()) return false;
  return std::ranges::any_of(it->second, [&](const ResolvedCommand& e) { return entry_matches(e, caller); });
}

}  // namespace

std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == kAppManifestName) return std::string(command);
  std::string_view area = manifest;
  if (area.starts_with("core:")) area.remove_prefix(5);
  std::string key = "plugin:";
  key += area;
  key += '|';
  key += command;
  return key;
}

std::string acl_refusal(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

std::string kebab_case(std::string_view command) {
  std::string text(command);
  std::ranges::replace(text, '_', '-');
  return text;
}

std::expected<Acl, std::string> Acl::resolve(std::span<const PermissionManifest> manifests,
                                             std::span<const Capability> capabilities) {
  Acl acl;
  for (const auto& capability : capabilities) {
    ResolvedCommand entry{capability.local ? ExecutionContext::Local : ExecutionContext::Remote, capability.windows,
                          capability.webviews};
    for (const auto& reference : capability.permissions) {
      auto ref = split_reference(reference);
      auto manifest = std::ranges::find(manifests, ref.manifest, &PermissionManifest::name);
      if (manifest == manifests.end()) {
        // The first bad reference ends resolution, and the partly filled tables are dropped with
        // it.
        return std::unexpected("capability " + capability.identifier + " names an unknown manifest in " + reference);
      }
      auto permission = manifest->permissions.find(ref.identifier);
      if (permission == manifest->permissions.end()) {
        return std::unexpected("capability " + capability.identifier + " names an unknown permission " + reference);
      }
      for (const auto& command : permission->second.allow) {
        // Entries accumulate under one key, so when several capabilities grant a command, a match
        // with any of them admits the caller.
        acl.allowed_[command_key(manifest->name, command)].push_back(entry);
      }
      for (const auto& command : permission->second.deny) {
        acl.denied_[command_key(manifest->name, command)].push_back(entry);
      }
    }
  }
  return acl;
}

bool Acl::allowed(std::string_view command, const CommandCaller& caller) const {
  // A matching denial wins however many granted entries match as well.
  if (table_matches(denied_, command, caller)) return false;
  return table_matches(allowed_, command, caller);
}

}  // namespace kovane::config
