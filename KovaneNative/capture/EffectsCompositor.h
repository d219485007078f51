#pragma once

// Burns the recording effects into screen frames: a highlight around the pointer, a ring at every
// click, the drawn strokes, a magnifying lens and the labels of keys pressed. Every frame is
// composed into a buffer from the compositor's own pool, so the captured picture stays as it was
// (the frame repeater draws on it again) and no frame-sized memory is allocated per frame.
// render() runs on the capture session's video thread only, one frame at a time.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/Models.h"
#include "bridge/NativeError.h"
#include "capture/AnnotationStore.h"
#include "capture/BgraBuffer.h"
#include "capture/EffectsGeometry.h"
#include "capture/KeystrokeMonitor.h"
#include "capture/Sources.h"

namespace kovane::native {

struct PointerState {
  std::optional<ScreenPoint> location;
  bool pressed = false;  // a mouse button is down
};
using PointerReader = std::function<PointerState()>;
using PointerReadings = std::function<std::optional<capture::PointerReading>()>;
// The X pointer with its buttons, read on every call over a connection of the reader's own
// (copies share it); none when the display cannot be reached.
PointerReadings desktopPointerReadings();
// Where a reading puts the pointer and whether any button is down; nothing without a reader.
PointerReader pointerStates(PointerReadings read);

// The captured area in global screen coordinates, or none while it is unknown.
using CaptureFrameReader = std::function<std::optional<Rect>()>;

// Draws the visible key labels over a frame.
using KeyLabelPainter = std::function<void(const std::vector<KeystrokeMonitor::VisibleLabel>&, BgraView frame)>;
// The labels as plates at the bottom centre of the frame, as exports draw them.
KeyLabelPainter keyLabelPlates();

class EffectsCompositor {
 public:
  struct Inputs {
    CaptureFrameReader captureFrame;
    PointerReader pointer;
    std::shared_ptr<KeystrokeMonitor> keystrokes;  // present only when labels are drawn into the frames
    KeyLabelPainter labels;
    AnnotationStore* strokes = &AnnotationStore::shared();
  };

  // EncoderInitializationFailed "Could not allocate frame buffers for recording effects (<status>)"
  // when the buffers cannot be made.
  static NativeResult<std::unique_ptr<EffectsCompositor>> make(int width, int height,
                                                               const RecordingEffectsSettings& settings, Inputs inputs);
  ~EffectsCompositor();

  // The screen frame with the effects, in a pooled buffer of the compositor's size; none when no
  // buffer is free. `now` is the host time in seconds.
  std::shared_ptr<BgraBuffer> render(const BgraView& screen, double now);

  const ClickRings& clickRings() const { return clicks_; }

 private:
  struct StrokeCache;
  EffectsCompositor(int width, int height, const RecordingEffectsSettings& settings, Inputs inputs,
                    std::unique_ptr<BgraBufferPool> pool);

  const int width_;
  const int height_;
  const RecordingEffectsSettings settings_;
  Inputs inputs_;
  std::unique_ptr<BgraBufferPool> pool_;
  ClickRings clicks_;
  std::unique_ptr<StrokeCache> strokeCache_;
};

}  // namespace kovane::native
