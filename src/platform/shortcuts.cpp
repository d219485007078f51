/*
 * Binds global key combinations to capture actions: the settings supply the combinations, the
 * shell reports presses, and a table in the registry turns each press into an action. Registration
 * runs under the registry's control lock, which also guards the suspended flag and the pending
 * settings, while the table has a lock of its own so that a press can be looked up during a
 * registration. Sync and resume end in the same full re-registration; while suspended, a sync only
 * stores its settings for the resume to use. The overloads without a registry parameter fetch the
 * process-wide one and do nothing until it has been placed in its slot.
 */
#include "platform/shortcuts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>

#include "lib/state.h"
#include "logging/log.h"
#include "platform/state_slot.h"

namespace kovane::shortcuts {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::shortcuts";

using actions::Action;
using settings::ShortcutSettings;

// Order decides conflicts: if Start/Stop and Screenshot both hold "Alt+S", the earlier row,
// Start/Stop, gets it once its registration succeeds, and Screenshot is reported as a failure.
constexpr std::array<Binding, 12> kBindings{{
    {"Start/Stop", &ShortcutSettings::start_stop, Action::ToggleRecording},
    {"Pause/Resume", &ShortcutSettings::pause_resume, Action::PauseResume},
    {"Screenshot", &ShortcutSettings::screenshot, Action::Screenshot},
    {"Record Area", &ShortcutSettings::record_area, Action::RecordArea},
    {"Webcam Overlay", &ShortcutSettings::toggle_camera, Action::ToggleCamera},
    {"Screenshot Area", &ShortcutSettings::screenshot_area, Action::ScreenshotArea},
    {"Microphone", &ShortcutSettings::toggle_microphone, Action::ToggleMicrophone},
    {"System Audio", &ShortcutSettings::toggle_system_audio, Action::ToggleSystemAudio},
    {"Show/Hide Dock", &ShortcutSettings::toggle_dock, Action::ToggleCapturePanel},
    {"Open kovane capture", &ShortcutSettings::open_app, Action::OpenApp},
    {"Draw on Screen", &ShortcutSettings::toggle_drawing, Action::ToggleDrawing},
    {"Pick Colour", &ShortcutSettings::pick_colour, Action::PickColour},
}};

// The unsigned char parameter keeps bytes from 0x80 up from reaching std::tolower as negative
// values, for which its behaviour is undefined.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

platform::StateSlot<ShortcutRegistry> g_registry;

}  // namespace

std::span<const Binding> bindings() {
  return kBindings;
}

std::optional<actions::Action> ShortcutRegistry::lookup(const std::string& accelerator) const {
  std::lock_guard lock(bindings_mutex_);
  auto found = bindings_.find(accelerator);
  if (found == bindings_.end()) return std::nullopt;
  return found->second;
}

bool ShortcutRegistry::suspended() const {
  std::lock_guard lock(control_mutex_);
  return suspended_;
}

// Replaces the table in one step, so a concurrent lookup sees the old table or the new one, never
// a mixture.
void ShortcutRegistry::install(std::unordered_map<std::string, actions::Action> table) {
  std::lock_guard lock(bindings_mutex_);
  bindings_ = std::move(table);
}

bool manage_registry(std::shared_ptr<ShortcutRegistry> registry) {
  return g_registry.manage(std::move(registry));
}

std::shared_ptr<ShortcutRegistry> registry_state() {
  return g_registry.get();
}

std::vector<std::string> register_shortcuts(shell::AppHandle& app, ShortcutRegistry& registry,
                                            const settings::ShortcutSettings& shortcuts) {
  // A press that arrives between here and the install below finds no binding and is dropped.
  registry.install({});
  (void)app.unregister_all_shortcuts();

  std::unordered_map<std::string, actions::Action> table;
  // With shortcuts switched off, the cleanup above is the whole job, and the empty result reports
  // no failure.
  if (!shortcuts.enabled) {
    registry.install(std::move(table));
    return {};
  }

  std::vector<std::string> failures;
  // One combination can drive one action only; the table is keyed by the text the shell
  // reports back, so spellings that differ only in letter case count as the same combination.
  std::unordered_set<std::string> taken;
  for (const auto& binding : kBindings) {
    const std::string& accelerator = shortcuts.*binding.field;
    if (accelerator.empty()) continue;
    // Parsing comes first, so a malformed combination is reported with the parser's message and
    // never reaches the duplicate check or the shell's registration.
    if (auto parsed = app.parse_accelerator(accelerator); !parsed) {
      failures.push_back(fmt::format("{}: {}", binding.label, parsed.error()));
      continue;
    }
    // Only letter case is folded: "Ctrl+Shift+A" and "ctrl+shift+a" collide here, whereas
    // "Shift+Ctrl+A" passes and is left for the shell to accept or refuse.
    if (taken.contains(ascii_lower(accelerator))) {
      failures.push_back(fmt::format("{}: {} is already used by another shortcut", binding.label, accelerator));
      continue;
    }
    if (auto registered = app.register_shortcut(accelerator); !registered) {
      failures.push_back(fmt::format("{}: {}", binding.label, registered.error()));
      continue;
    }
    // Only a successful registration claims the combination, so after a refusal a later row with
    // the same text still gets its own attempt.
    taken.insert(ascii_lower(accelerator));
    // The key keeps the configured spelling because lookup compares exactly; the lowered form
    // serves the duplicate check alone.
    table.emplace(accelerator, binding.action);
  }

  // Counted before the move below, after which the table's size is unspecified.
  const std::size_t registered = table.size();
  registry.install(std::move(table));
  // Said once the presses reach their actions, not before: a press read in between is dropped.
  log::info(kTarget, "shortcuts: {} registered, {} failed", registered, failures.size());
  return failures;
}

std::vector<std::string> sync_shortcuts(shell::AppHandle& app, const settings::ShortcutSettings& shortcuts) {
  auto registry = registry_state();
  if (!registry) return {};
  return sync_shortcuts(app, *registry, shortcuts);
}

std::vector<std::string> sync_shortcuts(shell::AppHandle& app, ShortcutRegistry& registry,
                                        const settings::ShortcutSettings& shortcuts) {
  // Held across both the check and the registration; otherwise a suspension could slip in between
  // and leave shortcuts live while a combination is being recorded.
  std::lock_guard control(registry.control_mutex_);
  // The flag is read directly because suspended() would lock the control mutex again, and
  // std::mutex is not recursive.
  if (registry.suspended_) {
    // A later sync overwrites an earlier pending copy, so the resume applies the newest settings.
    // The empty result then means deferred, not registered.
    registry.pending_ = settings::clone_shortcut_settings(shortcuts);
    log::info(kTarget, "shortcuts: deferred while Settings is recording; will apply on resume");
    return {};
  }
  return register_shortcuts(app, registry, shortcuts);
}

std::vector<std::string> set_suspended(shell::AppHandle& app, bool suspended,
                                       const settings::ShortcutSettings& current) {
  auto registry = registry_state();
  if (!registry) return {};
  return set_suspended(app, *registry, suspended, current);
}

std::vector<std::string> set_suspended(shell::AppHandle& app, ShortcutRegistry& registry, bool suspended,
                                       const settings::ShortcutSettings& current) {
  std::lock_guard control(registry.control_mutex_);
  if (suspended) {
    registry.suspended_ = true;
    // The table is emptied before the shell is told, so a press already on its way finds no action
    // to start.
    registry.install({});
    (void)app.unregister_all_shortcuts();
    log::info(kTarget, "shortcuts: suspended while Settings records a combination");
    return {};
  }
  log::info(kTarget, "shortcuts: resuming after recording");
  registry.suspended_ = false;
  auto shortcuts = registry.pending_ ? std::move(*registry.pending_) : settings::clone_shortcut_settings(current);
  // A moved-from optional still holds a value; without the reset the next resume would register
  // that leftover instead of `current`.
  registry.pending_.reset();
  return register_shortcuts(app, registry, shortcuts);
}

void on_shortcut(shell::AppHandle&, const std::string& accelerator, shell::ShortcutState state) {
  if (state != shell::ShortcutState::Pressed) return;
  auto registry = registry_state();
  if (!registry) return;
  on_shortcut(*registry, core_state(), accelerator, state);
}

void on_shortcut(const ShortcutRegistry& registry, const CoreRef& core, const std::string& accelerator,
                 shell::ShortcutState state) {
  // Checked here as well because callers that hold a registry enter directly; without it,
  // releasing the keys would start the action too.
  if (state != shell::ShortcutState::Pressed) return;
  auto action = registry.lookup(accelerator);
  if (!action) {
    log::warn(kTarget, "shortcut fired with no action bound: {}", accelerator);
    return;
  }
  if (!core) return;
  log::info(kTarget, "shortcut pressed -> {}", actions::action_name(*action));
  actions::spawn_action(core, *action);
}

}  // namespace kovane::shortcuts
