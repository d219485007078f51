#pragma once

// Global keyboard shortcuts: the table from a registered accelerator to its action, its
// re-registration when the settings change, the pause while the settings screen records a new
// combination, and the handler of presses.

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/actions.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace kovane::shortcuts {

// One row of the fixed binding table: the label names the binding in failure messages.
struct Binding {
  std::string_view label;
  std::string settings::ShortcutSettings::*field;
  actions::Action action;
};

// The twelve bindings in registration order.
std::span<const Binding> bindings();

// Shared by the settings save path, the suspension command and the shell's shortcut callback
// (main thread). The control lock serialises whole registrations and is always taken before the
// bindings lock; the bindings lock is held only to swap or read the table, never across a call
// into the shell.
class ShortcutRegistry {
 public:
  // The action bound to an accelerator as the shell reports it back on a press.
  std::optional<actions::Action> lookup(const std::string& accelerator) const;
  bool suspended() const;

 private:
  friend std::vector<std::string> register_shortcuts(shell::AppHandle&, ShortcutRegistry&,
                                                     const settings::ShortcutSettings&);
  friend std::vector<std::string> sync_shortcuts(shell::AppHandle&, ShortcutRegistry&,
                                                 const settings::ShortcutSettings&);
  friend std::vector<std::string> set_suspended(shell::AppHandle&, ShortcutRegistry&, bool,
                                                const settings::ShortcutSettings&);

  void install(std::unordered_map<std::string, actions::Action> table);

  mutable std::mutex control_mutex_;
  bool suspended_ = false;
  std::optional<settings::ShortcutSettings> pending_;

  mutable std::mutex bindings_mutex_;
  std::unordered_map<std::string, actions::Action> bindings_;
};

// The process-wide registry: the setup hook registers an empty one before the first
// registration; a second registration keeps the first and returns false.
bool manage_registry(std::shared_ptr<ShortcutRegistry> registry);
std::shared_ptr<ShortcutRegistry> registry_state();

// Unregisters everything and registers the enabled, non-empty bindings anew. Returns one
// "{label}: {error}" text per binding that could not be registered, in table order. The caller
// holds the registry's control lock.
std::vector<std::string> register_shortcuts(shell::AppHandle& app, ShortcutRegistry& registry,
                                            const settings::ShortcutSettings& shortcuts);

// Registers the shortcuts of the settings, or keeps them as pending while suspended. The
// one-argument form uses the process-wide registry and does nothing when none is registered.
std::vector<std::string> sync_shortcuts(shell::AppHandle& app, const settings::ShortcutSettings& shortcuts);
std::vector<std::string> sync_shortcuts(shell::AppHandle& app, ShortcutRegistry& registry,
                                        const settings::ShortcutSettings& shortcuts);

// Switches shortcuts off while the settings screen records a combination, and back on after it.
// On resume the settings kept while suspended are registered, else `current` (the settings as
// they are now). Returns the failures of that registration ("{label}: {error}"), which the caller
// logs as "shortcut could not be re-registered: {}"; nothing when suspending or when no registry
// is registered.
std::vector<std::string> set_suspended(shell::AppHandle& app, bool suspended,
                                       const settings::ShortcutSettings& current);
std::vector<std::string> set_suspended(shell::AppHandle& app, ShortcutRegistry& registry, bool suspended,
                                       const settings::ShortcutSettings& current);

// The handler of the shell's shortcut events: a press starts the bound action.
void on_shortcut(shell::AppHandle& app, const std::string& accelerator, shell::ShortcutState state);
// The same with the registry and the shared state given, for callers that hold them.
void on_shortcut(const ShortcutRegistry& registry, const CoreRef& core, const std::string& accelerator,
                 shell::ShortcutState state);

}  // namespace kovane::shortcuts
