/*
 * Answers questions about the assembled configuration by handing its stored settings to the
 * access-control tables and the policy builder.
 */
#include "config/builtin_config.h"

#include <algorithm>

namespace kovane::config {

const WindowConfig* BuiltinConfig::window(std::string_view label) const {
  const auto& windows = configuration.app.windows;
  auto it = std::ranges::find(windows, label, &WindowConfig::label);
  // The pointer aims into the configuration's own vector, so changing that vector can invalidate
  // it.
  return it == windows.end() ? nullptr : &*it;
}

bool BuiltinConfig::command_allowed(std::string_view window_label, std::string_view command) const {
  // Each window holds one web view, labelled as the window.
  return acl.allowed(command, CommandCaller{window_label, window_label, true});
}

std::string BuiltinConfig::page_policy(std::string_view page_path) const {
  return csp_with_hashes(configuration.app.security.content_security_policy, assets.page_hashes(page_path));
}

}  // namespace kovane::config
