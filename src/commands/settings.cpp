// The settings commands: read, reset, change and complete the settings document, and pause the
// global shortcuts while the settings screen records a combination.

#include <filesystem>
#include <system_error>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/panel_sync.h"
#include "core/settings_persistence.h"
#include "logging/log.h"
#include "platform/app_handle.h"
#include "platform/shortcuts.h"
#include "settings/accelerator.h"
#include "settings/dialogs.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "settings/text.h"
#include "settings/validation.h"
#include "shell/app.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;

// The document as the page receives it: sections and keys in declaration order.
CommandResult document_result(const settings::Settings& document) {
  // Serialising can fail, and the page then gets a Rejection. The text goes through prewritten
  // because a plain JSON value would sort the keys.
  auto text = settings::serialize_settings(document);
  if (!text) return std::unexpected(Rejection(text.error()));
  return prewritten(std::move(*text));
}

runtime::Task<CommandResult> get_settings(Call& call) {
  co_return document_result(settings::settings_snapshot(call.state()));
}

// The panel is synchronised only after the defaults are saved. The reply comes from the document
// the save returned, not from the defaults passed in.
runtime::Task<CommandResult> reset_settings(Call& call) {
  auto saved = save_settings_and_notify(call.core(), settings::default_settings());
  if (!saved) co_return std::unexpected(Rejection(saved.error()));
  co_await sync_capture_panel(call.core());
  co_return document_result(*saved);
}

// The configured folder if it exists, else its nearest existing parent, else the home folder.
fs::path folder_panel_start(const std::string& configured) {
  // With an error_code, a path that can't be examined counts as no directory instead of throwing.
  std::error_code ec;
  // Climbs one level at a time: for /data/clips/new with only /data present it tries
  // /data/clips/new, then /data/clips, and returns /data. An empty setting skips the loop.
  for (fs::path candidate = configured; !candidate.empty(); candidate = candidate.parent_path()) {
    if (fs::is_directory(candidate, ec)) return candidate;
    // The root is its own parent, so without this break the loop would not end when the root fails
    // the check too.
    if (candidate == candidate.parent_path()) break;
  }
  return settings::dialog_home_folder();
}

// Returns the picked folder as text; this handler does not write it to the settings.
runtime::Task<CommandResult> choose_directory(Call& call) {
  auto kind = call.required<std::string>("kind");
  if (!kind) co_return std::unexpected(kind.error());
  const bool recordings = *kind == "recordings";
  if (!recordings && *kind != "screenshots") {
    co_return std::unexpected(
        call.invalid_args("kind", fmt::format("unknown variant `{}`, expected `recordings` or `screenshots`", *kind)));
  }
  const auto current = settings::settings_snapshot(call.state());
  shell::FileDialogOptions options;
  options.title = recordings ? "Choose where to save recordings" : "Choose where to save screenshots";
  options.directory = folder_panel_start(recordings ? current.storage.recordings_dir : current.storage.screenshots_dir);
  auto chosen = co_await settings::ask_for_path(settings::DialogKind::PickFolder, options);
  if (!chosen) co_return std::unexpected(Rejection(chosen.error()));
  // The outer layer of chosen carries an error, the inner one a missing path, which is a normal
  // outcome and answers null.
  if (!*chosen) co_return nullptr;
  const auto& path = **chosen;
  if (path.empty() || !path.is_absolute()) {
    co_return std::unexpected(Rejection(AppError::invalid_request("That folder can't be used.")));
  }
  // Native path bytes need not be UTF-8, but JSON text must be, so they are converted first.
  auto folder = settings::validate_folder(settings::to_valid_utf8(path.native()));
  if (!folder) co_return std::unexpected(Rejection(folder.error()));
  co_return *folder;
}

// Without an application handle there are no global shortcuts to pause.
runtime::Task<CommandResult> set_global_shortcuts_suspended(Call& call) {
  auto suspended = call.required<bool>("suspended");
  if (!suspended) co_return std::unexpected(suspended.error());
  const auto current = settings::settings_snapshot(call.state());
  shell::AppHandle* app = platform::app_handle();
  if (app == nullptr) co_return nullptr;
  // A failure is only logged; the command still answers null.
  for (const auto& failure : shortcuts::set_suspended(*app, *suspended, current.shortcuts)) {
    log::warn("kovane_capture_lib::commands::settings", "shortcut could not be re-registered: {}", failure);
  }
  co_return nullptr;
}

// Nothing is saved until the document has been parsed and its shortcuts checked.
runtime::Task<CommandResult> update_settings(Call& call) {
  auto argument = call.required<nlohmann::json>("settings");
  if (!argument) co_return std::unexpected(argument.error());
  auto next = settings::parse_settings_value(*argument);
  if (!next) co_return std::unexpected(call.invalid_args("settings", next.error()));
  if (auto checked = settings::check_shortcut_accelerators(next->shortcuts); !checked) {
    co_return std::unexpected(Rejection(checked.error()));
  }
  bool switches_dock_on = false;
  // Compared before the save, while the snapshot still holds the old document. Only a change from
  // off to on sets the flag; on to on leaves it false.
  if (next->general.show_capture_panel) {
    switches_dock_on = !settings::settings_snapshot(call.state()).general.show_capture_panel;
  }
  auto saved = save_settings_and_notify(call.core(), std::move(*next));
  if (!saved) co_return std::unexpected(Rejection(saved.error()));
  if (switches_dock_on) {
    // The document is already saved here, and this handler does not undo that if showing the panel
    // fails.
    auto shown = co_await set_capture_panel_shown(call.core(), true);
    if (!shown) co_return std::unexpected(Rejection(shown.error()));
  } else {
    co_await sync_capture_panel(call.core());
  }
  co_return document_result(*saved);
}

// Names must match the registry's list exactly, or the registry logs and skips the entry.
constexpr CommandEntry kCommands[] = {
    {"get_settings", &get_settings},
    {"update_settings", &update_settings},
    {"choose_directory", &choose_directory},
    {"reset_settings", &reset_settings},
    {"set_global_shortcuts_suspended", &set_global_shortcuts_suspended},
};

}  // namespace

std::span<const CommandEntry> settings_commands() {
  return kCommands;
}

}  // namespace kovane::commands
