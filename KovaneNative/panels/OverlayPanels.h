#pragma once

// The on-screen panels the bridge drives: area selection, colour picker, screenshot countdown,
// desktop cover, scrolling capture, pinned screenshots, capture preview, recording toolbar,
// capture dock and teleprompter. Unless a method says it posts, it is main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"
#include "capture/ScreenCaptureService.h"

namespace kovane::native {

class AreaSelectionController {
 public:
  // Shows the selection on the main thread and waits for the user (any thread but the main
  // thread's own wait keeps its loop turning).
  static NativeResult<SelectAreaResult> select(AspectRatioOption aspectRatio, SelectionPurpose purpose, bool live,
                                               bool magnifier);
};

class ColourPickerController {
 public:
  using Completion = std::function<void(NativeResult<PickedColour>)>;
  // Shows the picker over the frozen screens; the completion later delivers the colour or an error.
  static void start(FrozenScreens frozen, Completion completion);
};

class ScreenshotCountdownController {
 public:
  // Blocks the calling thread for the whole countdown.
  static NativeResult<ScreenshotCountdownResult> run(const ScreenshotCountdownParams& params);
};

class DesktopCover {
 public:
  static DesktopCover& shared();
  // True only when cover windows were just put up.
  NativeResult<bool> setHidden(bool hidden);
};

// Any thread: the session grabs on a worker of its own and shows its panel on the main thread.
class ScrollCaptureSession {
 public:
  // One still picture of the scrolled source per call.
  using FrameCapture = std::function<NativeResult<CapturedImage>()>;

  static ScrollCaptureSession& shared();
  NativeStatus start(const CaptureSource& source, FrameCapture capture);
  NativeResult<ScreenshotResult> finish(const std::string& outputPath, ImageFormat format);
  NativeStatus cancel();
};

class PinnedShotPanel {
 public:
  static PinnedShotPanel& shared();
  NativeStatus pin(const std::string& path, double scale);
  NativeStatus unpinAll();
};

class CapturePreviewPanel {
 public:
  static CapturePreviewPanel& shared();
  NativeStatus show(const std::string& path, const std::string& caption,
                    const std::optional<std::string>& screenshotId);
};

class RecordingToolbarController {
 public:
  static RecordingToolbarController& shared();
  // Any thread: posts the building of a new toolbar (closing one that is shown) and returns.
  void show(bool compact, bool microphoneEnabled, bool cameraEnabled);
  // Main thread; without a toolbar there is nothing to update.
  void update(ToolbarRecordingState state, bool microphoneEnabled, std::optional<bool> cameraEnabled,
              std::optional<bool> cameraVisible);
  // Posts the hiding to the main loop and returns.
  NativeStatus hide();
  // Main thread: where the toolbar is while it shows, in global points.
  std::optional<Rect> frame() const;
};

class CapturePanelController {
 public:
  static CapturePanelController& shared();
  // Each posts its work to the main loop and returns.
  NativeStatus show();
  NativeStatus update(const CapturePanelState& state);
  NativeStatus hide();
};

// The drawing layer over a recorded display, switched on and off by the capture engine.
class DrawingOverlayController {
 public:
  static DrawingOverlayController& shared();
  // Any thread: posts the showing (over the display with this identifier; the main display when
  // none is given or it is not found) or the hiding to the main loop and returns; switching off
  // also clears the drawn strokes before it returns.
  void setActive(bool active, std::optional<std::uint32_t> displayId);
};

class TeleprompterController {
 public:
  static TeleprompterController& shared();
  NativeStatus show(const TeleprompterParams& params);
  // Keeps the recording's paused state for the controls, shown or not.
  NativeStatus setRecordingPaused(bool paused);
  NativeStatus hide();
};

}  // namespace kovane::native
