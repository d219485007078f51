/*
 * Maps a command name from the page to the coroutine that answers it. kCommands is the fixed list
 * of accepted names, each with the label of its feature. Table starts each name on not_supported
 * and then lays the handlers of the command groups over it, so a name without a handler still
 * answers with a sentence about its feature. The table is built on the first find_command call and
 * only read afterwards.
 */
#include "commands/registry.h"

#include <array>
#include <unordered_map>

#include "logging/log.h"

namespace kovane::commands {
namespace {

struct Owned {
  std::string_view name;
  std::string_view feature;  // completes "{} is not available in this build of kovane capture yet."
};

// Commands of one feature share a label. It opens the sentence made in not_built_error, hence the
// capital letter.
constexpr std::string_view kLibrary = "The recordings and screenshots library";
constexpr std::string_view kSettings = "Settings and style presets";
constexpr std::string_view kRecorder = "Recording and capture sources";
constexpr std::string_view kExport = "Exporting and projects";
constexpr std::string_view kMedia = "Media analysis";
constexpr std::string_view kDesktop = "Desktop integration";

// The size must match the rows: one row too many fails to compile, while a missing row leaves an
// empty name at the end. A new command needs a row here before its group's handler is accepted,
// and a name outside 6 to 30 characters also needs the length check in Table::find widened.
constexpr std::array<Owned, 108> kCommands{{
    {"list_recordings", kLibrary},
    {"get_recording", kLibrary},
    {"rename_recording", kLibrary},
    {"set_recording_favorite", kLibrary},
    {"delete_recording", kLibrary},
    {"reveal_recording", kLibrary},
    {"copy_recording", kLibrary},
    {"save_recording_as", kLibrary},
    {"use_original_recording", kLibrary},
    {"get_keystroke_labels", kLibrary},
    {"set_keystrokes", kLibrary},
    {"add_zooms", kLibrary},
    {"save_original_as", kLibrary},
    {"pin_screenshot", kLibrary},
    {"copy_screenshot_text", kLibrary},
    {"unpin_all", kLibrary},
    {"save_screenshot_as", kLibrary},
    {"share_recording", kLibrary},
    {"share_screenshot", kLibrary},
    {"list_screenshots", kLibrary},
    {"delete_screenshot", kLibrary},
    {"reveal_screenshot", kLibrary},
    {"copy_screenshot", kLibrary},
    {"open_screenshot", kLibrary},
    {"get_screenshot_data", kLibrary},
    {"save_annotated_screenshot", kLibrary},
    {"copy_image_data", kLibrary},
    {"search", kLibrary},
    {"get_recording_script", kLibrary},
    {"get_edit_draft", kLibrary},
    {"save_edit_draft", kLibrary},
    {"get_preview_frames", kLibrary},
    {"list_style_presets", kSettings},
    {"save_style_preset", kSettings},
    {"delete_style_preset", kSettings},
    {"set_default_style_preset", kSettings},
    {"export_style_preset", kSettings},
    {"import_style_preset", kSettings},
    {"get_settings", kSettings},
    {"update_settings", kSettings},
    {"choose_directory", kSettings},
    {"reset_settings", kSettings},
    {"set_global_shortcuts_suspended", kSettings},
    {"list_displays", kRecorder},
    {"get_active_display", kRecorder},
    {"list_windows", kRecorder},
    {"get_display_thumbnail", kRecorder},
    {"get_window_thumbnail", kRecorder},
    {"get_app_icon", kRecorder},
    {"list_cameras", kRecorder},
    {"list_screen_devices", kRecorder},
    {"list_microphones", kRecorder},
    {"start_microphone_monitor", kRecorder},
    {"stop_microphone_monitor", kRecorder},
    {"select_area", kRecorder},
    {"get_recorder_state", kRecorder},
    {"estimate_storage", kRecorder},
    {"prepare_recording", kRecorder},
    {"start_recording", kRecorder},
    {"pause_recording", kRecorder},
    {"resume_recording", kRecorder},
    {"stop_recording", kRecorder},
    {"acknowledge_recorder", kRecorder},
    {"toggle_camera_overlay", kRecorder},
    {"toggle_microphone_mute", kRecorder},
    {"get_camera_preview_frame", kRecorder},
    {"stop_camera_preview", kRecorder},
    {"take_screenshot", kRecorder},
    {"start_scroll_capture", kRecorder},
    {"finish_scroll_capture", kRecorder},
    {"cancel_scroll_capture", kRecorder},
    {"list_recoverable_sessions", kRecorder},
    {"recover_session", kRecorder},
    {"discard_session", kRecorder},
    {"start_export", kExport},
    {"cancel_export", kExport},
    {"reveal_export_output", kExport},
    {"list_export_jobs", kExport},
    {"export_frame", kExport},
    {"list_projects", kExport},
    {"get_project", kExport},
    {"save_project", kExport},
    {"delete_project", kExport},
    {"projects_using_recording", kExport},
    {"start_project_export", kExport},
    {"export_project_frame", kExport},
    {"suggest_zooms", kMedia},
    {"detect_silence", kMedia},
    {"choose_media", kMedia},
    {"preview_background_image", kMedia},
    {"get_caption_languages", kMedia},
    {"transcribe_recording", kMedia},
    {"cancel_transcription", kMedia},
    {"get_transcript", kMedia},
    {"save_transcript", kMedia},
    {"delete_transcript", kMedia},
    {"preview_camera_blur", kMedia},
    {"get_audio_levels", kMedia},
    {"get_app_status", kDesktop},
    {"complete_onboarding", kDesktop},
    {"get_permissions", kDesktop},
    {"request_permission", kDesktop},
    {"get_launch_at_login", kDesktop},
    {"set_launch_at_login", kDesktop},
    {"open_privacy_settings", kDesktop},
    {"get_storage_status", kDesktop},
    {"check_for_update", kDesktop},
    {"install_update", kDesktop},
}};

// Evaluated at compile time for kNames. It copies only the views, which point at string literals,
// so the names stay valid for the whole run.
template <size_t N>
constexpr std::array<std::string_view, N> names_of(const std::array<Owned, N>& commands) {
  std::array<std::string_view, N> names{};
  for (size_t i = 0; i < N; ++i) names[i] = commands[i].name;
  return names;
}
constexpr auto kNames = names_of(kCommands);

// One function can stand in for any name because it takes the name from the call.
runtime::Task<CommandResult> not_supported(Call& call) {
  co_return std::unexpected(not_built_error(call.name()));
}

class Table {
 public:
  // Seeding comes first, because the second loop only replaces the handlers of names it finds. If
  // two groups list the same name, the later group in this order wins.
  Table() {
    for (const auto& owned : kCommands) entries_.emplace(owned.name, CommandEntry{owned.name, &not_supported});
    for (auto group : {app_commands(), export_commands(), library_commands(), media_commands(), motion_commands(),
                       ondevice_commands(), presets_commands(), projects_commands(), recorder_commands(),
                       settings_commands(), sources_commands(), updates_commands()}) {
      for (const auto& entry : group) {
        auto found = entries_.find(entry.name);
        if (found == entries_.end()) {
          // A group may only implement names of the fixed surface.
          log::error("kovane_capture_lib", "command `{}` is not part of the command surface", entry.name);
          continue;
        }
        found->second.handler = entry.handler;
      }
    }
  }

  const CommandEntry* find(std::string_view name) const {
    // The shortest name, search, has 6 characters and the longest, set_global_shortcuts_suspended,
    // has 30, so other lengths are turned away before hashing.
    if (name.size() < 6 || name.size() > 30) return nullptr;
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string_view, CommandEntry> entries_;
};

}  // namespace

// The static local is built once, even if several threads make the first call together. Nothing
// changes the table after that, so a returned pointer stays valid; an unknown name gives nullptr.
const CommandEntry* find_command(std::string_view name) {
  static const Table table;
  return table.find(name);
}

// Gives the names in kCommands order, whether or not a group has supplied a handler.
std::span<const std::string_view> all_command_names() {
  return kNames;
}

// Searches the list itself, so it works without the table. For start_export the sentence begins
// with "Exporting and projects"; a name outside the list gets the general sentence after the loop.
AppError not_built_error(std::string_view name) {
  for (const auto& owned : kCommands) {
    if (owned.name == name) {
      return AppError::not_supported(std::string(owned.feature) +
                                     " is not available in this build of kovane capture yet.");
    }
  }
  return AppError::not_supported("This command is not available.");
}

}  // namespace kovane::commands
