#pragma once

// The recording toolbar laid out from its model: the status group (the drag handle) and its
// round buttons, each with its rectangle in the toolbar's window.

#include <optional>
#include <string>
#include <vector>

#include "bridge/EventModels.h"
#include "bridge/Models.h"
#include "panels/DockLayout.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

struct ToolbarModel {
  ToolbarRecordingState state = ToolbarRecordingState::recording;
  bool microphoneEnabled = false;
  bool cameraEnabled = false;
  bool cameraVisible = true;
  bool compact = false;
  double elapsed = 0;

  bool paused() const { return state == ToolbarRecordingState::paused; }
};

struct ToolbarButton {
  Rect frame;  // the 30 x 30 circle's box
  std::string symbol;
  std::string label;
  double tintAlpha = 1;  // white at this opacity
  bool stop = false;     // red background instead of white at 0.12
  ToolbarAction action = ToolbarAction::stop;
};

struct ToolbarLayout {
  Size size;
  Rect status;  // the drag handle: dot and time
  Rect dot;
  Rect timeText;
  std::string time;
  std::vector<ToolbarButton> buttons;

  const ToolbarButton* hit(Point p) const;
};

inline constexpr double kToolbarHeight = 44;
inline constexpr double kToolbarMinWidth = 120;

TextStyle toolbarTimeStyle();
ToolbarLayout layoutToolbar(const ToolbarModel& model, const MeasureText& measure);

// Centred on the visible frame, 12 points below its top.
Point toolbarOrigin(double width, const Rect& visible);

}  // namespace kovane::native::panels
