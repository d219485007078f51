#pragma once

// The capture dock laid out from its model: one function gives every element its rectangle in
// the dock's window, and the drawing, the hit tests, the tooltips and the dock's size all read
// that one answer.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/EventModels.h"
#include "panels/DockModel.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

// How a text is set; the dock's window measures it with the desktop's fonts.
struct TextStyle {
  double size = 13;
  bool bold = false;
  bool monospace = false;
  double tracking = 0;  // extra points between letters
};
using MeasureText = std::function<Size(std::string_view text, const TextStyle& style)>;

enum class DockElementKind { grip, sectionLabel, button, divider, timer, tab };
enum class DockButtonKind { toggle, plain, secondary, primary, stop };
// What a click on an element does.
enum class DockClick { none, action, more, fold, unfold, drag };

struct DockElement {
  DockElementKind kind = DockElementKind::button;
  Rect frame;
  std::string symbol;
  std::string label;    // accessibility label; a section label's title
  std::string tooltip;  // with the shortcut when one is set
  std::optional<std::string> caption;
  DockButtonKind buttonKind = DockButtonKind::plain;
  bool on = false;  // toggles only
  double glyph = 0;
  bool enabled = true;
  DockClick click = DockClick::none;
  CapturePanelAction action = CapturePanelAction::close;
  std::string text;  // the timer's time
  TextStyle textStyle;
};

struct DockLayout {
  Size size;  // the window's size
  std::vector<DockElement> elements;

  // The element under a point of the window, front to back; none between elements.
  const DockElement* hit(Point p) const;
};

DockLayout layoutDock(const CapturePanelModel& model, const MeasureText& measure);

// The dock's extent along its edge and across it, at least 24 and 20.
struct DockExtent {
  double length = 0;
  double thickness = 0;
};
DockExtent dockExtent(const DockLayout& layout, PanelEdge edge);

// "Ctrl+Shift+S": modifiers in the order Ctrl, Alt, Shift, Super, then the keys upper-cased.
std::string shortcutText(std::string_view accelerator);
// The tooltip, two spaces and the shortcut named `shortcut` when the dock has one for it.
std::string helpText(std::string_view text, std::string_view shortcut,
                     const std::map<std::string, std::string>& shortcuts);

}  // namespace kovane::native::panels
