#pragma once

// The permission manifests this program knows and the one capability in force.

#include <vector>

#include "config/acl.h"

namespace kovane::config {

// The app's own manifest (an allow- and a deny- permission per command) and the manifests of the
// shell areas the page may reach ("core:event", "core:window").
std::vector<PermissionManifest> permission_manifests();

// "main-window": the window "main", local content only, every app command plus event listening
// and window dragging.
Capability main_window_capability();

}  // namespace kovane::config
