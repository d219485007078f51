#pragma once

// The user actions that the tray, global shortcuts, links and the native panels trigger, and the
// one pipeline that runs them: spawn_action starts run_action as its own task; run_action logs,
// awaits perform_action and reports a failure to the user; nothing goes back to the source.

#include <optional>
#include <string_view>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::actions {

enum class Action {
  ToggleRecording,
  QuickRecord,
  RecordWindow,
  RecordArea,
  PauseResume,
  Pause,
  Resume,
  Stop,
  Screenshot,
  ScreenshotArea,
  ScreenshotScroll,
  ScrollDone,
  ScrollCancel,
  ScreenshotWindow,
  ToggleMicrophone,
  ToggleSystemAudio,
  ToggleCamera,
  ToggleDrawing,
  CycleScreenshotTimer,
  PickColour,
  OpenRecordings,
  OpenSettings,
  OpenApp,
  Quit,
  CloseCapturePanel,
  ToggleCapturePanel,
};

// The action's name as logs show it ("ToggleRecording").
std::string_view action_name(Action action);

// The action the capture dock asks for by name (exact match); an unknown name is logged as
// "unknown capture dock action `{}`" and gives none.
std::optional<Action> action_for_dock_name(std::string_view name);

// Starts the action as a detached task and returns at once; the action reports its own failures.
void spawn_action(CoreRef core, Action action);

// The body of every action task: logs, performs, and on failure logs, shows the privacy settings
// for permission errors and notifies unless the failure is an expected one.
runtime::Task<void> run_action(CoreRef core, Action action);

// Carries the action out.
runtime::Task<AppStatus> perform_action(CoreRef core, Action action);

}  // namespace kovane::actions
