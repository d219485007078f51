#pragma once

// What the capture dock shows: the edge it sits on and the host's last state. The dock's window
// reads it to lay itself out and draw; only the host's states, the fold buttons and the dock's
// own placement change it. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/Models.h"

namespace kovane::native::panels {

enum class PanelEdge { left, right, top, bottom };

// Exact, case-sensitive: "left", "right", "top", "bottom".
std::optional<PanelEdge> panelEdgeFromText(std::string_view text);
std::string_view panelEdgeText(PanelEdge edge);
// Left and right docks stack their controls from top to bottom.
inline bool isVertical(PanelEdge edge) {
  return edge == PanelEdge::left || edge == PanelEdge::right;
}

struct CapturePanelModel {
  bool collapsed = false;
  PanelEdge edge = PanelEdge::right;
  std::string mode = "idle";
  double elapsed = 0;
  bool microphoneEnabled = true;
  bool microphoneMuted = false;
  bool systemAudioEnabled = true;
  bool cameraEnabled = false;
  bool cameraVisible = true;
  bool systemAudioMuted = false;
  bool cameraOnly = false;
  bool drawing = false;
  std::int64_t screenshotTimerSeconds = 0;
  std::map<std::string, std::string> shortcuts;

  // A recording runs or is paused.
  bool isActive() const { return mode == "recording" || mode == "paused"; }
  bool isPaused() const { return mode == "paused"; }
};

// Every field the state carries replaces its property; absent ones leave theirs. A dock that
// becomes active unfolds.
void applyState(const CapturePanelState& state, CapturePanelModel& model);

}  // namespace kovane::native::panels
