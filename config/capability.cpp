/*
 * Builds the permission manifests from lists of command names, and the capability that refers to
 * them by permission name. Both sides derive app permission names through kebab_case from the same
 * command list, so a new app command is declared and granted together.
 */
#include "config/capability.h"

#include <initializer_list>
#include <string_view>

namespace kovane::config {
namespace {

template <typename Names>
PermissionManifest manifest_of(std::string name, const Names& commands) {
  PermissionManifest manifest{std::move(name), {}};
  for (std::string_view command : commands) {
    auto kebab = kebab_case(command);
    // The permission name is in kebab case but its list keeps the command as invoked: "emit_to"
    // gives "allow-emit-to" holding "emit_to".
    manifest.permissions.emplace("allow-" + kebab, Permission{"allow-" + kebab, {std::string(command)}, {}});
    manifest.permissions.emplace("deny-" + kebab, Permission{"deny-" + kebab, {}, {std::string(command)}});
  }
  return manifest;
}

using Names = std::initializer_list<std::string_view>;

}  // namespace

std::vector<PermissionManifest> permission_manifests() {
  std::vector<PermissionManifest> manifests;
  manifests.push_back(manifest_of(std::string(kAppManifestName), app_command_names()));
  manifests.push_back(manifest_of("core:event", Names{"listen", "unlisten", "emit", "emit_to"}));
  manifests.push_back(manifest_of("core:window", Names{"start_dragging", "internal_toggle_maximize"}));
  return manifests;
}

Capability main_window_capability() {
  Capability capability{"main-window", {"main"}, {}, true, {}};
  for (std::string_view command : app_command_names()) capability.permissions.push_back("allow-" + kebab_case(command));
  // Shell permissions are granted one by one; emit, emit_to and internal_toggle_maximize are
  // declared in the manifests but not granted here, so lookups refuse them.
  capability.permissions.push_back("core:event:allow-listen");
  capability.permissions.push_back("core:event:allow-unlisten");
  capability.permissions.push_back("core:window:allow-start-dragging");
  return capability;
}

}  // namespace kovane::config
