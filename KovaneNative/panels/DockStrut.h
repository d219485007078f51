#pragma once

// The strip of the desktop the capture dock keeps for itself, as desktop panels do, so that a
// maximised window ends beside the dock instead of under it. The window manager reads it from the
// dock window's _NET_WM_STRUT_PARTIAL (and the older _NET_WM_STRUT): distances from the sides of
// the whole X screen, each with the span along its side that it covers. All in pixels, top-left
// origin.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "panels/DockModel.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

struct ReservedStrip {
  // left, right, top, bottom, then the first and last pixel each covers along its side: left and
  // right from top to bottom, top and bottom from left to right.
  std::array<std::uint32_t, 12> partial{};

  // _NET_WM_STRUT: the four distances alone.
  std::array<std::uint32_t, 4> plain() const { return {partial[0], partial[1], partial[2], partial[3]}; }
  // A strip from the older four values alone, covering the whole of each side.
  static ReservedStrip fromPlain(const std::array<std::uint32_t, 4>& sides);

  friend bool operator==(const ReservedStrip&, const ReservedStrip&) = default;
};

// The strip a dock window `frame` on `edge` of the display `monitor` keeps, on an X screen of
// `root` size. None when that side of the display is not a side of the screen: a strip counts from
// the screen's sides, so one on a side between two displays would take the whole neighbour.
std::optional<ReservedStrip> dockStrip(PanelEdge edge, const Rect& frame, const Rect& monitor, Size root);

// The part of the display `monitor` that the strips leave free: the work area as a window manager
// computes it. The whole display when the strips would leave nothing.
Rect areaBesideStrips(const Rect& monitor, Size root, const std::vector<ReservedStrip>& strips);

}  // namespace kovane::native::panels
