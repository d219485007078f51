#pragma once

// The camera bubble's window: a floating panel named "Webcam preview" that shows a camera picture
// in a circle, rounded rectangle or square, redrawn 30 times a second, moved by dragging its body.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "bridge/SharedModels.h"
#include "panels/Geometry.h"

namespace kovane::native {
struct CameraFrame;
}

namespace kovane::native::panels::gtk {

class CameraBubblePanel {
 public:
  // The picture to show now, or none (the last one stays).
  using FrameSource = std::function<std::shared_ptr<const CameraFrame>()>;

  static CameraBubblePanel& shared();

  // Shows the panel at its default place, or changes the shape and mirroring of the one shown
  // (which keeps its place). False when there is no display.
  bool show(const CameraOverlaySettings& settings, FrameSource source);
  // Closes the panel; the next show makes a new one at the default place.
  void hide();

  // What is shown, for tests: none while hidden.
  std::optional<Rect> frame() const;
  // The colour (BGRX) at a point of the picture last drawn, in the panel's points.
  std::optional<std::uint32_t> pixelAt(Point point) const;

 private:
  CameraBubblePanel();
  ~CameraBubblePanel();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::panels::gtk
