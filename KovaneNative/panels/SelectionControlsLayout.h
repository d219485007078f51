#pragma once

// Where the area selection's control panel puts its controls, left to right: Cancel, Full Screen,
// the five aspect segments, the width field, "×", the height field, Clipboard (screenshots only)
// and the confirm button.

#include <string>
#include <vector>

#include "bridge/Models.h"
#include "panels/DockLayout.h"

namespace kovane::native::panels {

enum class SelectionControl { cancel, fullScreen, segment, width, times, height, clipboard, confirm };

struct SelectionControlItem {
  SelectionControl control = SelectionControl::cancel;
  Rect frame;
  std::string text;
  int segment = 0;  // segments only: the aspect option's index
};

struct SelectionControlsLayout {
  Size size;
  std::vector<SelectionControlItem> items;
};

TextStyle selectionButtonText();
TextStyle selectionFieldText();
SelectionControlsLayout layoutSelectionControls(SelectionPurpose purpose, const MeasureText& measure);

}  // namespace kovane::native::panels
