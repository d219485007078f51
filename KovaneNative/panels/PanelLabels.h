#pragma once

// What assistive technology reads for the panels that are one drawing area or one button: the
// full sentence that says what to do, not only the panel's name.

#include <string>
#include <string_view>

#include "bridge/Models.h"

namespace kovane::native::panels {

inline constexpr std::string_view kColourPickerLabel =
    "Colour picker. Click a pixel to copy its colour, or press Escape to cancel.";
inline constexpr std::string_view kCountdownLabel = "Screenshot countdown. Press to cancel.";
inline constexpr std::string_view kDrawingLayerLabel =
    "Drawing layer. Drag to draw. Press 1 to 5 for colours, C to clear, Ctrl-Z to undo, Escape to finish.";
inline constexpr std::string_view kRecordingControlsLabel = "Recording controls";

// "Area selection. Drag to select a region, press Return to capture it (or start recording), F for
// the whole display, or Escape to cancel."
std::string areaSelectionLabel(SelectionPurpose purpose);

}  // namespace kovane::native::panels
