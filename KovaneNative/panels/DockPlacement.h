#pragma once

// Where the capture dock sits: flush with one side of a visible frame, 8 points from both ends of
// that side, at a fraction along it. Global points, top-left origin.

#include <optional>

#include "panels/DockModel.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

inline constexpr double kDockMargin = 8;

// The window's size for an edge: thickness across the edge, length along it.
Size dockWindowSize(PanelEdge edge, double length, double thickness);

// A position along the edge (x for top and bottom, y for left and right) kept off both ends.
double clampAlongEdge(double position, PanelEdge edge, double extent, const Rect& visible);

// The frame for a window of the size whose top-left corner the drag or refit asked for, pulled
// flush against the edge and off both ends.
Rect dockTo(PanelEdge edge, Point origin, Size size, const Rect& visible);

// From a saved fraction (clamped to 0...1; 0 is the left or top end), or with none the default:
// flush right and vertically centred, whatever the edge.
Rect savedDockFrame(PanelEdge edge, std::optional<double> fraction, double length, double thickness,
                    const Rect& visible);

// The inverse of savedDockFrame: 0.5 where the frame is too large to move along the edge.
double dockFraction(PanelEdge edge, const Rect& frame, const Rect& visible);

// The side of the visible frame nearest the pointer; ties go to left, right, bottom, top in that
// order. A pointer outside the frame is negatively far from the side it passed.
PanelEdge nearestEdge(Point pointer, const Rect& visible);

// A refit keeps the dock's middle along its edge while its size changes.
Rect refitDock(PanelEdge edge, const Rect& current, Size size, const Rect& visible);

// The scale the dock is drawn at on a visible frame: 1, unless its length would run past the
// margins along its edge (a small display, or two pixels a point); then what fits, at least 0.3.
double dockScale(PanelEdge edge, double length, const Rect& visible);

// The frame during a drag: the dock keeps its grab offset (from its top end on left and right,
// from its left end on top and bottom) under the pointer and turns to the nearest side.
struct DockDrag {
  PanelEdge edge = PanelEdge::right;
  Rect frame;
};
DockDrag dragDock(Point pointer, double grab, double length, double thickness, const Rect& visible);

}  // namespace kovane::native::panels
