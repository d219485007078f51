/*
 * Lays the toolbar out by moving x along: first the status group, whose width follows the measured
 * time text, then one button after another. Which buttons appear, and the symbol, label and action
 * of each, follow from the model, so a changed model or a longer time text needs a new layout
 * before hit is asked again.
 */
#include "panels/ToolbarLayout.h"

#include <cmath>

#include "panels/ElapsedTime.h"

namespace kovane::native::panels {
namespace {

constexpr double kSpacing = 8;
constexpr double kButton = 30;

}  // namespace

const ToolbarButton* ToolbarLayout::hit(Point p) const {
  // Tests the circle, not its box: a point 12 right and 12 below the centre gives 288, more than
  // 225, and misses. The pointer returned leads into this layout's buttons and ends with them.
  for (const auto& b : buttons) {
    const double dx = p.x - midX(b.frame);
    const double dy = p.y - midY(b.frame);
    if (dx * dx + dy * dy <= (kButton / 2) * (kButton / 2)) return &b;
  }
  return nullptr;
}

TextStyle toolbarTimeStyle() {
  return TextStyle{13, true, true, 0};
}

ToolbarLayout layoutToolbar(const ToolbarModel& m, const MeasureText& measure) {
  ToolbarLayout out;
  out.time = formatElapsedLong(m.elapsed);
  const Size text = measure(out.time, toolbarTimeStyle());

  double x = 0;
  // Left margin, dot, gap, text and right margin: a text 50 wide gives 86, and the first button
  // starts at 94.
  const double statusWidth = 14 + 10 + kSpacing + text.width + 4;
  out.status = Rect{x, 0, statusWidth, kToolbarHeight};
  out.dot = Rect{14, (kToolbarHeight - 10) / 2, 10, 10};
  out.timeText = Rect{14 + 10 + kSpacing, (kToolbarHeight - text.height) / 2, text.width, text.height};
  x += statusWidth;

  auto add = [&](ToolbarButton b) {
    // The gap goes before each button, so none is left after the last one.
    x += kSpacing;
    b.frame = Rect{x, (kToolbarHeight - kButton) / 2, kButton, kButton};
    x += kButton;
    out.buttons.push_back(std::move(b));
  };
  const bool paused = m.paused();
  add({{},
       paused ? "play.fill" : "pause.fill",
       paused ? "Resume recording" : "Pause recording",
       1,
       false,
       paused ? ToolbarAction::resume : ToolbarAction::pause});
  if (!m.compact) {
    add({{}, "camera.viewfinder", "Take screenshot", 1, false, ToolbarAction::screenshot});
    if (m.cameraEnabled) {
      add({{},
           m.cameraVisible ? "video.fill" : "video.slash.fill",
           m.cameraVisible ? "Hide webcam overlay" : "Show webcam overlay",
           m.cameraVisible ? 1 : 0.55,
           false,
           ToolbarAction::toggleCamera});
    }
    add({{},
         m.microphoneEnabled ? "mic.fill" : "mic.slash.fill",
         m.microphoneEnabled ? "Mute microphone" : "Unmute microphone",
         m.microphoneEnabled ? 1 : 0.55,
         false,
         ToolbarAction::toggleMicrophone});
  }
  add({{}, "stop.fill", "Stop recording", 1, true, ToolbarAction::stop});
  // The right margin equals the space above and below a button, (44 - 30) / 2 = 7.
  x += 7;
  out.size = Size{std::max(kToolbarMinWidth, std::ceil(x)), kToolbarHeight};
  return out;
}

Point toolbarOrigin(double width, const Rect& visible) {
  return Point{midX(visible) - width * 0.5, minY(visible) + 12};
}

}  // namespace kovane::native::panels
