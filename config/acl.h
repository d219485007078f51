#pragma once

// Command access control: permission manifests, the capability granted to the main window, and
// the table of granted commands resolved from them once at start-up.
//
// Threads: built on the start-up thread, read-only afterwards; `allowed` may be called anywhere.

#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::config {

// Names exactly one command, in its allow list or its deny list.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionManifest {
  std::string name;  // "__app-acl__", "core:event", ...
  std::map<std::string, Permission, std::less<>> permissions;
};

inline constexpr std::string_view kAppManifestName = "__app-acl__";

enum class ExecutionContext { Local, Remote };

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;      // label patterns
  std::vector<std::string> webviews;     // label patterns
  bool local = true;                     // the application's own pages only
  std::vector<std::string> permissions;  // references: "allow-x" or "<manifest>:allow-x"
};

struct ResolvedCommand {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct CommandCaller {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = true;
};

using CommandTable = std::map<std::string, std::vector<ResolvedCommand>, std::less<>>;

class Acl {
 public:
  // Fails on a reference to a manifest or permission that does not exist.
  static std::expected<Acl, std::string> resolve(std::span<const PermissionManifest> manifests,
                                                 std::span<const Capability> capabilities);

  // Admitted when no denied entry matches the caller and a granted entry does.
  bool allowed(std::string_view command, const CommandCaller& caller) const;

  const CommandTable& allowed_commands() const { return allowed_; }
  const CommandTable& denied_commands() const { return denied_; }

 private:
  CommandTable allowed_;
  CommandTable denied_;
};

// The key a command of a manifest is invoked by: the bare name for the app's own commands,
// "plugin:<area>|<command>" for the shell's ("core:event" → "plugin:event|listen") and plugins'.
std::string command_key(std::string_view manifest, std::string_view command);

// The refusal the page receives: "Command {} not allowed by ACL".
std::string acl_refusal(std::string_view command);

// The app's own commands, in byte order; each gets an allow- and a deny- permission.
std::span<const std::string_view> app_command_names();

// "start_recording" -> "start-recording".
std::string kebab_case(std::string_view command);

}  // namespace kovane::config
