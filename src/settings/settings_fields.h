/*
 * Maps each settings struct to a compile-time field list that visitors can walk. Record<T>::visit
 * calls the visitor once per field with the JSON key and a reference to the field, so the same
 * list serves for collecting names, assigning values and building output. The visitor decides what
 * to do from the field's type, and a section inside Settings is itself a record that it can walk
 * in turn. IsRecord tells such types from plain values, and record_default supplies the object
 * that reading starts from.
 */
#pragma once

// The one list of every section's fields in declaration order, with their JSON keys. The text
// writer, the value writer and both readers walk it, so a field is named in one place only.

#include <string_view>

#include "settings/settings.h"

namespace kovane::settings::fields {

// Left undefined on purpose: only the specializations below have a name and a visit, and IsRecord
// depends on that.
template <class T>
struct Record;

// The statements passed in use the parameter names v and s, so those names are part of the macro's
// contract. NAME is the text a reader shows when the JSON value has the wrong type, as in
// "expected struct GeneralSettings". visit takes a mutable T&, so a caller holding a const object
// has to copy it first.
#define KOVANE_RECORD(T, NAME, ...)                \
  template <>                                      \
  struct Record<T> {                               \
    static constexpr std::string_view name = NAME; \
    template <class V>                             \
    static void visit(V& v, T& s) {                \
      __VA_ARGS__;                                 \
    }                                              \
  }

// The order is part of the format, because a section may also be read from an array by position.
// Here [false, 5] sets show_menu_bar_icon and countdown_seconds and leaves show_capture_panel at
// its default. Inserting a field in the middle shifts the meaning of later positions.
KOVANE_RECORD(GeneralSettings, "struct GeneralSettings", v("show_menu_bar_icon", s.show_menu_bar_icon);
              v("countdown_seconds", s.countdown_seconds); v("show_capture_panel", s.show_capture_panel));

KOVANE_RECORD(AppearanceSettings, "struct AppearanceSettings", v("theme", s.theme); v("motion", s.motion));

// bitrate_kbps and microphone_id are optional: null reads as no value, and no value is written as
// null. The other fields refuse null.
KOVANE_RECORD(RecordingSettings, "struct RecordingSettings", v("resolution", s.resolution); v("fps", s.fps);
              v("quality", s.quality); v("codec", s.codec); v("container", s.container);
              v("bitrate_kbps", s.bitrate_kbps); v("keyframe_interval_seconds", s.keyframe_interval_seconds);
              v("show_cursor", s.show_cursor); v("system_audio", s.system_audio); v("microphone", s.microphone);
              v("microphone_id", s.microphone_id); v("microphone_noise_reduction", s.microphone_noise_reduction);
              v("show_toolbar", s.show_toolbar); v("toolbar_compact", s.toolbar_compact);
              v("hide_app_while_recording", s.hide_app_while_recording); v("output_gif", s.output_gif);
              v("gif_fps", s.gif_fps); v("gif_max_width", s.gif_max_width); v("cursor_track", s.cursor_track);
              v("auto_suggest_zooms", s.auto_suggest_zooms); v("smooth_cursor", s.smooth_cursor);
              v("less_motion", s.less_motion); v("zoom_intensity", s.zoom_intensity);
              v("hide_desktop_icons", s.hide_desktop_icons); v("hide_menu_bar", s.hide_menu_bar));

KOVANE_RECORD(CameraSettings, "struct CameraSettings", v("enabled", s.enabled); v("camera_id", s.camera_id);
              v("mirror", s.mirror); v("position", s.position); v("shape", s.shape); v("size", s.size);
              v("separate_track", s.separate_track));

// timer_seconds is a std::uint8_t, so 256 is already refused while reading, before any validation.
KOVANE_RECORD(ScreenshotSettings, "struct ScreenshotSettings", v("format", s.format); v("show_cursor", s.show_cursor);
              v("destination", s.destination); v("copy_to_clipboard", s.copy_to_clipboard);
              v("open_editor_after_capture", s.open_editor_after_capture); v("ask_area_first", s.ask_area_first);
              v("timer_seconds", s.timer_seconds); v("magnifier", s.magnifier));

// A missing folder key keeps the computed default folder, while an empty string is read as an
// empty path.
KOVANE_RECORD(StorageSettings, "struct StorageSettings", v("recordings_dir", s.recordings_dir);
              v("screenshots_dir", s.screenshots_dir); v("file_name_template", s.file_name_template);
              v("temp_cleanup", s.temp_cleanup));

// A missing key takes the accelerator from default_shortcut_settings(), whereas an empty string is
// kept and means no shortcut.
KOVANE_RECORD(ShortcutSettings, "struct ShortcutSettings", v("enabled", s.enabled); v("start_stop", s.start_stop);
              v("pause_resume", s.pause_resume); v("screenshot", s.screenshot); v("record_area", s.record_area);
              v("toggle_camera", s.toggle_camera); v("screenshot_area", s.screenshot_area);
              v("toggle_microphone", s.toggle_microphone); v("toggle_system_audio", s.toggle_system_audio);
              v("toggle_dock", s.toggle_dock); v("open_app", s.open_app); v("toggle_drawing", s.toggle_drawing);
              v("pick_colour", s.pick_colour));

// magnifier_zoom is a double, and the reader accepts an integer such as 2 for it as well.
KOVANE_RECORD(EffectsSettings, "struct EffectsSettings", v("cursor_highlight", s.cursor_highlight);
              v("click_effects", s.click_effects); v("magnifier", s.magnifier); v("magnifier_zoom", s.magnifier_zoom);
              v("keystrokes", s.keystrokes); v("keystrokes_all_keys", s.keystrokes_all_keys));

KOVANE_RECORD(NotificationSettings, "struct NotificationSettings", v("enabled", s.enabled);
              v("recording_completed", s.recording_completed); v("screenshot_saved", s.screenshot_saved));

KOVANE_RECORD(AdvancedSettings, "struct AdvancedSettings", v("show_metrics", s.show_metrics));

KOVANE_RECORD(TeleprompterSettings, "struct TeleprompterSettings", v("enabled", s.enabled); v("script", s.script);
              v("font_size", s.font_size); v("mirror", s.mirror); v("mode", s.mode);
              v("words_per_minute", s.words_per_minute));

KOVANE_RECORD(OnDeviceSettings, "struct OnDeviceSettings", v("captions", s.captions);
              v("caption_language", s.caption_language); v("background_blur", s.background_blur));

KOVANE_RECORD(IntegrationSettings, "struct IntegrationSettings", v("allow_url_actions", s.allow_url_actions));

// The keys here are the section names. A section left out keeps its defaults, but one given as
// null is refused, since a record must be an object or an array.
KOVANE_RECORD(Settings, "struct Settings", v("general", s.general); v("appearance", s.appearance);
              v("recording", s.recording); v("camera", s.camera); v("screenshots", s.screenshots);
              v("storage", s.storage); v("shortcuts", s.shortcuts); v("effects", s.effects);
              v("notifications", s.notifications); v("advanced", s.advanced); v("teleprompter", s.teleprompter);
              v("on_device", s.on_device); v("integrations", s.integrations));

#undef KOVANE_RECORD

// For a type without a specialization Record<T> is incomplete, so the expression is invalid and
// the concept is false.
template <class T>
concept IsRecord = requires {
  Record<T>::name;
};

// The value a missing field or section starts from.
template <class T>
T record_default() {
  // T{} would leave the folders empty, so these texts have to be computed.
  if constexpr (std::is_same_v<T, StorageSettings>) {
    return default_storage_settings();
  } else if constexpr (std::is_same_v<T, ShortcutSettings>) {
    return default_shortcut_settings();
  } else if constexpr (std::is_same_v<T, Settings>) {
    // Settings{} would have the same gap in its nested storage and shortcuts.
    return default_settings();
  } else {
    return T{};
  }
}

}  // namespace kovane::settings::fields
