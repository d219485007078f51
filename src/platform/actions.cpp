/*
 * Carries out the user's actions, such as starting a recording or opening a page, and decides what
 * a failure shows. A dock request is first turned into an Action by name. spawn_action starts
 * run_action in the background, which logs, awaits perform_action and passes a failure to
 * report_failure. perform_action itself only dispatches: an action either goes to its step
 * function or opens a page through the host. Names for the log and the dock come from one table.
 */
#include "platform/actions.h"

#include <array>

#include "logging/log.h"
#include "platform/action_steps.h"
#include "platform/host.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"

namespace kovane::actions {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::actions";

struct ActionInfo {
  Action action;
  std::string_view name;
  std::string_view dock_name;  // empty: the dock never asks for it
};

// The rows must stand in the order of the Action enumerators, because action_name uses the
// enumerator's value as an index. A row put in the wrong place would log wrong names, while the
// dock lookup, which searches by text, would still work.
constexpr std::array<ActionInfo, 26> kActions{{
    {Action::ToggleRecording, "ToggleRecording", ""},
    {Action::QuickRecord, "QuickRecord", "record_display"},
    {Action::RecordWindow, "RecordWindow", "record_window"},
    {Action::RecordArea, "RecordArea", "record_area"},
    {Action::PauseResume, "PauseResume", ""},
    {Action::Pause, "Pause", "pause"},
    {Action::Resume, "Resume", "resume"},
    {Action::Stop, "Stop", "stop"},
    {Action::Screenshot, "Screenshot", "screenshot_display"},
    {Action::ScreenshotArea, "ScreenshotArea", "screenshot_area"},
    {Action::ScreenshotScroll, "ScreenshotScroll", "screenshot_scroll"},
    {Action::ScrollDone, "ScrollDone", "scroll_done"},
    {Action::ScrollCancel, "ScrollCancel", "scroll_cancel"},
    {Action::ScreenshotWindow, "ScreenshotWindow", "screenshot_window"},
    {Action::ToggleMicrophone, "ToggleMicrophone", "toggle_microphone"},
    {Action::ToggleSystemAudio, "ToggleSystemAudio", "toggle_system_audio"},
    {Action::ToggleCamera, "ToggleCamera", "toggle_camera"},
    {Action::ToggleDrawing, "ToggleDrawing", "toggle_drawing"},
    {Action::CycleScreenshotTimer, "CycleScreenshotTimer", "cycle_screenshot_timer"},
    {Action::PickColour, "PickColour", ""},
    {Action::OpenRecordings, "OpenRecordings", ""},
    {Action::OpenSettings, "OpenSettings", "settings"},
    {Action::OpenApp, "OpenApp", ""},
    {Action::Quit, "Quit", ""},
    {Action::CloseCapturePanel, "CloseCapturePanel", "close"},
    {Action::ToggleCapturePanel, "ToggleCapturePanel", ""},
}};

bool is_permission_error(AppErrorCode code) {
  return code == AppErrorCode::ScreenPermissionDenied || code == AppErrorCode::MicrophonePermissionDenied ||
         code == AppErrorCode::CameraPermissionDenied;
}

// Refusals the user caused by pressing a recording control at the wrong moment are not news.
bool is_silent_failure(Action action, AppErrorCode code) {
  // A cancelled action is silent whatever it was. InvalidState is silent for the five recording
  // controls below alone: Pause refused with it shows nothing, while Screenshot refused with it is
  // reported.
  if (code == AppErrorCode::Cancelled) return true;
  if (code != AppErrorCode::InvalidState) return false;
  switch (action) {
    case Action::ToggleRecording:
    case Action::PauseResume:
    case Action::Pause:
    case Action::Resume:
    case Action::Stop: return true;
    default: return false;
  }
}

}  // namespace

// at() throws for a value beyond the table, so an Action added without a row fails here instead of
// reading past the end.
std::string_view action_name(Action action) {
  return kActions.at(static_cast<std::size_t>(action)).name;
}

// Rows without a dock name are skipped, so an empty request cannot match one of them; it ends in
// the warning like other unknown names.
std::optional<Action> action_for_dock_name(std::string_view name) {
  for (const auto& info : kActions) {
    if (!info.dock_name.empty() && info.dock_name == name) return info.action;
  }
  log::warn(kTarget, "unknown capture dock action `{}`", name);
  return std::nullopt;
}

void spawn_action(CoreRef core, Action action) {
  // run_action dereferences the core on failure, so an empty one is turned away before the task
  // starts.
  if (!core) return;
  runtime::spawn(run_action(std::move(core), action));
}

// The failure ends here: it is logged and reported but not returned, as a spawned action has no
// caller waiting for it. The core is passed on as a copy because it is needed again for the
// report.
runtime::Task<void> run_action(CoreRef core, Action action) {
  log::info(kTarget, "action: {}", action_name(action));
  auto outcome = co_await perform_action(core, action);
  if (outcome) co_return;

  const AppError& error = outcome.error();
  log::warn(kTarget, "action {} failed: {} {}", action_name(action), display_name(error.code), error.message);
  detail::report_failure(*core, action, error);
}

void detail::report_failure(const Core& core, Action action, const AppError& error) {
  // Comes before the silence check, but no permission code is silent, so a denied permission both
  // opens the privacy page and goes on to the notification.
  if (is_permission_error(error.code)) core.host->navigate("/settings/privacy");
  if (is_silent_failure(action, error.code)) return;
  notify_if_enabled(core, "kovane capture", error.message);
}

runtime::Task<AppStatus> perform_action(CoreRef core, Action action) {
  // One reading of the recorder's state for the whole action; the recorder checks again under
  // its lock before it changes anything.
  const auto recorder = recorder_snapshot(*core);
  const auto state = recorder.state;
  // There is no default case, which lets the compiler warn about an Action left out. Cases with a
  // step function return its status directly; those that only open a page break out to the success
  // at the end.
  switch (action) {
    case Action::ToggleRecording: co_return co_await detail::toggle_recording(core, state);
    case Action::QuickRecord: co_return co_await detail::quick_record_if_free(core, state);
    case Action::RecordArea: co_return co_await detail::record_area(core, state);
    case Action::PauseResume: co_return co_await detail::pause_resume(core, state);
    case Action::Pause: co_return co_await detail::set_paused(core, true);
    case Action::Resume: co_return co_await detail::set_paused(core, false);
    case Action::Stop: co_return co_await detail::stop_recording_action(core);
    case Action::Quit: co_return co_await detail::quit(core, state);
    case Action::ToggleMicrophone: co_return co_await detail::toggle_microphone(core, state);
    case Action::ToggleSystemAudio: co_return co_await detail::toggle_system_audio(core, state);
    case Action::ToggleCamera: co_return co_await detail::toggle_camera(core);
    case Action::ToggleDrawing: co_return co_await detail::toggle_drawing(core);
    // Takes the whole snapshot, where the recording steps need just its state.
    case Action::Screenshot: co_return co_await detail::screenshot(core, recorder);
    case Action::ScreenshotArea: co_return co_await detail::screenshot_area_action(core);
    case Action::ScreenshotScroll: co_return co_await detail::screenshot_scroll(core);
    case Action::ScrollDone: co_return co_await detail::scroll_done(core);
    case Action::ScrollCancel: co_return co_await detail::scroll_cancel(core);
    case Action::CycleScreenshotTimer: co_return co_await detail::cycle_screenshot_timer(core);
    case Action::PickColour: co_return co_await detail::pick_colour(core);
    // Choosing a window needs a page, so this action and ScreenshotWindow open one and count as
    // done at that point.
    case Action::RecordWindow: core->host->navigate("/record/window"); break;
    case Action::ScreenshotWindow: core->host->navigate("/screenshots"); break;
    case Action::OpenRecordings: core->host->navigate("/recordings"); break;
    case Action::OpenSettings: core->host->navigate("/settings"); break;
    // Passes no path, unlike the other navigation cases.
    case Action::OpenApp: core->host->navigate(std::nullopt); break;
    case Action::CloseCapturePanel: co_return co_await detail::close_capture_panel(core);
    case Action::ToggleCapturePanel: co_return co_await detail::toggle_capture_panel(core);
  }
  co_return AppStatus{};
}

}  // namespace kovane::actions
