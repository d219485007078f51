#pragma once

// Paints one display's area-selection overlay: its still picture (when it has one), the dimming
// around the selection, the hint, the selection's border, handles and size, and the loupe. Also
// the boxes each of them covers, so that only what changes is painted again.

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/Models.h"
#include "panels/BgraImage.h"
#include "panels/Geometry.h"

namespace kovane::native::panels::gtk {

struct SelectionLook {
  Rect bounds;                       // the display in points
  double scale = 1;                  // pixels a point
  cairo_surface_t* still = nullptr;  // the frozen picture or a grab; none over the live screen
  BgraView loupe;                    // the frozen picture when the loupe is on
  std::optional<Rect> selection;
  std::optional<Point> pointer;
  bool moving = false;  // the selection is being moved: no loupe
  bool hint = false;    // no display has a selection
  SelectionPurpose purpose = SelectionPurpose::record;
};

void paintSelectionView(cairo_t* cr, const SelectionLook& look);

// What painting a selection touches: its border and handles, and its size pill.
Rect selectionBox(const Rect& selection, const Rect& bounds, double scale);
// What changes on screen when one selection (or none) becomes another: for two selections their
// borders, handles and size pills and the area between them, not the inside they share.
std::vector<Rect> selectionChangeBoxes(const std::optional<Rect>& before, const std::optional<Rect>& after,
                                       const Rect& bounds, double scale);
// What the loupe beside the pointer touches.
Rect loupeBox(Point pointer, const Rect& bounds);
Rect hintBox(const Rect& bounds, SelectionPurpose purpose);

}  // namespace kovane::native::panels::gtk
