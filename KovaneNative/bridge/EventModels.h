#pragma once

// The payloads of the ten native events and their writers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/JsonCoding.h"
#include "bridge/NativeError.h"
#include "bridge/ParamDecoder.h"

namespace kovane::native {

// The floor that stands in for silence: -infinity dBFS (a silent buffer) cannot be written as JSON.
inline constexpr double kSilenceFloorDb = -160.0;

// A level in dBFS that JSON can carry: not finite or below the floor gives the floor.
double finiteLevelDb(double db);
// Frames per second over an interval; 0 for an interval that is empty, negative or not finite.
double framesPerSecond(std::uint64_t frames, double seconds);

enum class ToolbarAction { pause, resume, stop, screenshot, toggleMicrophone, toggleCamera };
template <>
inline constexpr std::array<std::string_view, 6> kWireNames<ToolbarAction>{
    "pause", "resume", "stop", "screenshot", "toggle_microphone", "toggle_camera"};

enum class CapturePanelAction {
  screenshotArea,
  screenshotScroll,
  scrollDone,
  scrollCancel,
  recordArea,
  screenshotDisplay,
  screenshotWindow,
  recordDisplay,
  recordWindow,
  settings,
  close,
  pause,
  resume,
  stop,
  toggleMicrophone,
  toggleSystemAudio,
  toggleCamera,
  toggleDrawing,
  cycleScreenshotTimer,
};
template <>
inline constexpr std::array<std::string_view, 19> kWireNames<CapturePanelAction>{"screenshot_area",
                                                                                 "screenshot_scroll",
                                                                                 "scroll_done",
                                                                                 "scroll_cancel",
                                                                                 "record_area",
                                                                                 "screenshot_display",
                                                                                 "screenshot_window",
                                                                                 "record_display",
                                                                                 "record_window",
                                                                                 "settings",
                                                                                 "close",
                                                                                 "pause",
                                                                                 "resume",
                                                                                 "stop",
                                                                                 "toggle_microphone",
                                                                                 "toggle_system_audio",
                                                                                 "toggle_camera",
                                                                                 "toggle_drawing",
                                                                                 "cycle_screenshot_timer"};

struct CaptureMetricsEvent {
  std::string sessionId;
  double elapsedSeconds = 0;
  std::uint64_t framesWritten = 0;
  std::uint64_t framesDropped = 0;
  double fps = 0;
  std::uint64_t bytesWritten = 0;
  std::optional<double> microphoneLevelDb;   // null when the microphone is not recorded
  std::optional<double> systemAudioLevelDb;  // null when system audio is not recorded
};

struct CaptureInterruptedEvent {
  std::string sessionId;
  ErrorCode code = ErrorCode::internal;
  std::string message;
};

struct CapturePreviewOpenedEvent {
  std::string screenshotId;
};

struct ToolbarActionEvent {
  ToolbarAction action = ToolbarAction::stop;
};

struct CapturePanelActionEvent {
  CapturePanelAction action = CapturePanelAction::close;
};

struct ExportProgressEvent {
  std::string jobId;
  double progress = 0;
};

struct ExportFinishedEvent {
  std::string jobId;
  std::string outputPath;
  std::uint64_t fileSize = 0;
  // What the export left out while it still succeeded, for the user; written only when any.
  std::vector<std::string> warnings;
};

struct ExportFailedEvent {
  std::string jobId;
  ErrorCode code = ErrorCode::exportFailed;
  std::string message;
};

struct MicrophoneLevelEvent {
  double levelDb = kSilenceFloorDb;
  double peakDb = kSilenceFloorDb;
};

struct TranscriptionProgressEvent {
  std::string jobId;
  double progress = 0;
};

Json toJson(const CaptureMetricsEvent& value);
Json toJson(const CaptureInterruptedEvent& value);
Json toJson(const CapturePreviewOpenedEvent& value);
Json toJson(const ToolbarActionEvent& value);
Json toJson(const CapturePanelActionEvent& value);
Json toJson(const ExportProgressEvent& value);
Json toJson(const ExportFinishedEvent& value);
Json toJson(const ExportFailedEvent& value);
Json toJson(const MicrophoneLevelEvent& value);
Json toJson(const TranscriptionProgressEvent& value);

}  // namespace kovane::native
