#pragma once

// Paints the capture dock from its layout: the glass shape, buttons by kind with their hover and
// press looks, the grip, dividers, section labels, the recording timer and the folded tab.

#include <cairo.h>

#include <array>

#include "panels/DockLayout.h"

namespace kovane::native::panels::gtk {

struct DockLook {
  const DockElement* hovered = nullptr;
  const DockElement* pressed = nullptr;
  double pulse = 1;  // the recording dot's opacity
  bool reduceMotion = false;
};

// The corners of the dock's shape: square on the screen edge, 18 elsewhere (top-left, top-right,
// bottom-right, bottom-left).
std::array<double, 4> dockCorners(PanelEdge edge);

void paintDock(cairo_t* cr, const DockLayout& layout, PanelEdge edge, const DockLook& look);

}  // namespace kovane::native::panels::gtk
