/*
 * Converts panel edges to and from text, and merges a partial state from the host into the dock's
 * model. Fields absent from the state keep their old values in the model.
 */
#include "panels/DockModel.h"

#include <array>

namespace kovane::native::panels {
namespace {

// Must stay in the order of PanelEdge, because both conversions use the position as the
// enumerator's value.
constexpr std::array<std::string_view, 4> kEdgeTexts{"left", "right", "top", "bottom"};

template <class T>
void replace(const std::optional<T>& value, T& property) {
  if (value) property = *value;
}

}  // namespace

std::optional<PanelEdge> panelEdgeFromText(std::string_view text) {
  for (std::size_t i = 0; i < kEdgeTexts.size(); ++i) {
    if (kEdgeTexts[i] == text) return static_cast<PanelEdge>(i);
  }
  return std::nullopt;
}

std::string_view panelEdgeText(PanelEdge edge) {
  return kEdgeTexts[static_cast<std::size_t>(edge)];
}

void applyState(const CapturePanelState& state, CapturePanelModel& model) {
  // Read before the mode is replaced; afterwards the old mode is gone and the change to active
  // could not be seen.
  const bool wasActive = model.isActive();
  replace(state.state, model.mode);
  replace(state.elapsedSeconds, model.elapsed);
  replace(state.microphoneEnabled, model.microphoneEnabled);
  replace(state.microphoneMuted, model.microphoneMuted);
  replace(state.systemAudioEnabled, model.systemAudioEnabled);
  replace(state.cameraEnabled, model.cameraEnabled);
  replace(state.cameraVisible, model.cameraVisible);
  replace(state.shortcuts, model.shortcuts);
  replace(state.systemAudioMuted, model.systemAudioMuted);
  replace(state.cameraOnly, model.cameraOnly);
  replace(state.drawing, model.drawing);
  replace(state.screenshotTimerSeconds, model.screenshotTimerSeconds);
  // Only the step from inactive to active unfolds. Going from recording to paused leaves a dock
  // folded by the user as it is.
  if (model.isActive() && !wasActive) model.collapsed = false;
}

}  // namespace kovane::native::panels
