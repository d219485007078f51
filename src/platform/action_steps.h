#pragma once

// What perform_action does for each kind of action, split by subject. Internal to the actions
// module.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "errors/app_error.h"
#include "platform/actions.h"
#include "platform/native/system.h"
#include "recorder/config.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"
#include "screenshots/take.h"
#include "settings/settings.h"

namespace kovane::actions::detail {

// What the user is shown of a failed action: the privacy settings for a missing permission, and
// a notification unless the failure is one the user expects.
void report_failure(const Core& core, Action action, const AppError& error);

// Shows a notification when the settings allow notifications at this moment.
void notify_if_enabled(const Core& core, std::string title, std::string body);

// The recording a quick recording asks for: `source` with the saved settings, sound this
// computer cannot record left out, the camera and effects only when switched on.
recorder::RecordingConfig quick_record_config(recorder::CaptureSource source, const settings::Settings& settings,
                                              const native::SystemInfo& system);

// Starts a recording of `source` (none: the display under the pointer, else the main display)
// through the recorder's own start, with all its checks.
runtime::Task<AppResult<recorder::RecorderSnapshot>> quick_record(CoreRef core,
                                                                  std::optional<recorder::CaptureSource> source);

// Recording: the state given is the one read once at the start of the action.
runtime::Task<AppStatus> toggle_recording(CoreRef core, recorder::RecorderState state);
runtime::Task<AppStatus> quick_record_if_free(CoreRef core, recorder::RecorderState state);
runtime::Task<AppStatus> record_area(CoreRef core, recorder::RecorderState state);
runtime::Task<AppStatus> pause_resume(CoreRef core, recorder::RecorderState state);
runtime::Task<AppStatus> set_paused(CoreRef core, bool paused);
runtime::Task<AppStatus> stop_recording_action(CoreRef core);
runtime::Task<AppStatus> quit(CoreRef core, recorder::RecorderState state);
runtime::Task<AppStatus> toggle_microphone(CoreRef core, recorder::RecorderState state);
runtime::Task<AppStatus> toggle_system_audio(CoreRef core, recorder::RecorderState state);
runtime::Task<AppStatus> toggle_camera(CoreRef core);
runtime::Task<AppStatus> toggle_drawing(CoreRef core);

// Screenshots: the recorder's snapshot is the one read at the start of the action.
runtime::Task<AppStatus> screenshot(CoreRef core, recorder::RecorderSnapshot recorder);
runtime::Task<AppStatus> screenshot_area_action(CoreRef core);
runtime::Task<AppStatus> screenshot_scroll(CoreRef core);
runtime::Task<AppStatus> scroll_done(CoreRef core);
runtime::Task<AppStatus> scroll_cancel(CoreRef core);

// Tells the user where a taken screenshot went: a notification, or the editor when the settings
// ask for it after a capture.
void announce_screenshot(const Core& core, const screenshots::ScreenshotOutcome& outcome);

// The floating preview of a stored screenshot; a copied one shows nothing here.
runtime::Task<void> preview_saved_screenshot(CoreRef core, screenshots::ScreenshotOutcome outcome);

// Colour and the capture dock.
runtime::Task<AppStatus> cycle_screenshot_timer(CoreRef core);
runtime::Task<AppStatus> pick_colour(CoreRef core);
runtime::Task<AppStatus> close_capture_panel(CoreRef core);
runtime::Task<AppStatus> toggle_capture_panel(CoreRef core);

// The next step of the screenshot timer: 0 → 3 → 5 → 10 → 0; anything else → 0.
std::uint8_t next_timer_step(std::uint8_t seconds);

// The notification body for the colour picker's reply, or why the reply cannot be read.
std::expected<std::string, std::string> picked_colour_message(const nlohmann::json& reply);

}  // namespace kovane::actions::detail
