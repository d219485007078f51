/*
 * Checks which commands a window may call, by resolving permission manifests and window
 * capabilities into an access list and asking it about single calls. The first tests take the
 * built-in configuration as a whole and pin down exactly what the main window is granted. The
 * later ones resolve small capabilities of their own against the same manifests, to show how deny
 * entries, label patterns and unknown references behave.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/acl.h"
#include "config/builtin_config.h"
#include "config/capability.h"
#include "config/context.h"

namespace kovane::config {
namespace {

TEST(CommandAccess, MainWindowTable) {
  auto config = build_context();
  struct Case {
    std::string_view command;
    std::string_view window;
    bool local;
    bool allowed;
  };
  const Case cases[] = {
      {"start_recording", "main", true, true},
      {"search", "main", true, true},
      {"set_global_shortcuts_suspended", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:event|unlisten", "main", true, true},
      {"plugin:window|start_dragging", "main", true, true},
      // The page listens to events but never sends any; a double click on a drag region does not zoom.
      {"plugin:event|emit", "main", true, false},
      {"plugin:event|emit_to", "main", true, false},
      {"plugin:window|internal_toggle_maximize", "main", true, false},
      {"plugin:dialog|open", "main", true, false},
      // Names are exact, and a name no manifest holds is refused like any other.
      {"Start_recording", "main", true, false},
      {"start_recording ", "main", true, false},
      {"start-recording", "main", true, false},
      {"no_such_command", "main", true, false},
      {"", "main", true, false},
      // Another window, or content that is not the application's own, gets nothing.
      {"start_recording", "settings", true, false},
      {"plugin:event|listen", "main-2", true, false},
      {"start_recording", "", true, false},
      {"start_recording", "main", false, false},
      {"plugin:event|listen", "main", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + std::string(c.window) + (c.local ? "" : " (remote)"));
    // The same label is passed twice, so the cases differ only in command, window label and
    // whether the content is local.
    EXPECT_EQ(config->acl.allowed(c.command, {c.window, c.window, c.local}), c.allowed);
    // command_allowed takes no local flag, so it can be compared only with the local cases.
    if (c.local) {
      EXPECT_EQ(config->command_allowed(c.window, c.command), c.allowed);
    }
  }
}

TEST(CommandAccess, GrantedTableHoldsTheAppCommandsAndThreeShellCommands) {
  auto config = build_context();
  const auto& granted = config->acl.allowed_commands();
  EXPECT_EQ(app_command_names().size(), 108u);
  // The 108 application commands plus three others, which would be listen, unlisten and
  // start_dragging from the table above. Adding a command changes this count and the one before
  // it, and the 216 permissions below.
  EXPECT_EQ(granted.size(), 111u);
  EXPECT_TRUE(config->acl.denied_commands().empty());
  for (std::string_view name : app_command_names()) EXPECT_TRUE(granted.contains(name)) << name;
  for (const auto& [key, entries] : granted) {
    SCOPED_TRACE(key);
    // One entry per command, for local content in the window labelled main and for nothing else; a
    // second entry would widen the access.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].context, ExecutionContext::Local);
    EXPECT_EQ(entries[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(entries[0].webviews.empty());
  }
  for (const auto& reference : main_window_capability().permissions) EXPECT_FALSE(reference.contains("deny-"));
}

TEST(CommandAccess, AppManifestHasAnAllowAndADenyPermissionPerCommand) {
  auto manifests = permission_manifests();
  auto app = std::ranges::find(manifests, kAppManifestName, &PermissionManifest::name);
  ASSERT_NE(app, manifests.end());
  // Two permissions for each of the 108 commands. Their names write hyphens where the command has
  // underscores: projects_using_recording gives allow-projects-using-recording and
  // deny-projects-using-recording.
  EXPECT_EQ(app->permissions.size(), 216u);
  const auto& allow = app->permissions.at("allow-projects-using-recording");
  EXPECT_EQ(allow.allow, std::vector<std::string>{"projects_using_recording"});
  EXPECT_TRUE(allow.deny.empty());
  const auto& deny = app->permissions.at("deny-projects-using-recording");
  EXPECT_TRUE(deny.allow.empty());
  EXPECT_EQ(deny.deny, std::vector<std::string>{"projects_using_recording"});
}

TEST(CommandAccess, DenyWinsOverAllowAndPatternsMatchLabels) {
  auto manifests = permission_manifests();
  // search is both allowed and denied, so it is refused even in a matching window. get_settings is
  // only allowed, so editor-1 gets it through the pattern editor-*, while main does not match.
  Capability capability{"test", {"editor-*"}, {}, true, {"allow-search", "deny-search", "allow-get-settings"}};
  auto acl = Acl::resolve(manifests, std::span(&capability, 1));
  ASSERT_TRUE(acl) << acl.error();
  EXPECT_FALSE(acl->allowed("search", {"editor-1", "editor-1", true}));
  EXPECT_TRUE(acl->allowed("get_settings", {"editor-1", "editor-1", true}));
  EXPECT_FALSE(acl->allowed("get_settings", {"main", "main", true}));
}

TEST(CommandAccess, UnknownReferencesFailToResolve) {
  auto manifests = permission_manifests();
  // Three ways to miss: a command that does not exist in the application's manifest, and two
  // prefixed references that cannot be resolved either. Each makes the whole resolve fail instead
  // of being skipped, and the error has to quote the reference.
  for (std::string reference : {"allow-no-such-command", "core:menu:allow-new", "core:event:allow-nothing"}) {
    SCOPED_TRACE(reference);
    Capability capability{"test", {"main"}, {}, true, {reference}};
    auto acl = Acl::resolve(manifests, std::span(&capability, 1));
    ASSERT_FALSE(acl);
    EXPECT_NE(acl.error().find(reference), std::string::npos);
  }
}

TEST(CommandAccess, KeysAndRefusalText) {
  // Application commands keep their bare name. For the others the key becomes plugin:name|command,
  // and a core: prefix is dropped on the way, so core:event and listen give plugin:event|listen.
  EXPECT_EQ(command_key(kAppManifestName, "start_recording"), "start_recording");
  EXPECT_EQ(command_key("core:event", "listen"), "plugin:event|listen");
  EXPECT_EQ(command_key("dialog", "open"), "plugin:dialog|open");
  EXPECT_EQ(acl_refusal("plugin:event|emit"), "Command plugin:event|emit not allowed by ACL");
}

}  // namespace
}  // namespace kovane::config
