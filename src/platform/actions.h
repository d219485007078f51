#pragma once

// The user actions that the tray, global shortcuts, links and the native panels trigger.

#include <optional>
#include <string_view>

#include "core/core.h"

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

// Starts the action as a detached task and returns at once; the action reports its own failures.
void spawn_action(CoreRef core, Action action);

}  // namespace kovane::actions
