#pragma once

// The displays of the X screen: RandR 1.5 monitors, each active output and each virtual monitor
// made with `xrandr --setmonitor`. This is the one display list of the program: the capture
// engine, the screenshots and the on-screen panels all name displays by Monitor::id.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/x11/Geometry.h"

namespace kovane::native::x11 {

class Connection;

struct Monitor {
  // Stable for as long as the monitor keeps its RandR name (also across restarts of the
  // program and of the X server); never 0.
  std::uint32_t id = 0;
  std::string name;  // the RandR name: "DP-1", "HDMI-A-0", or a virtual monitor's name
  PixelRect bounds;  // root-window pixels
  bool primary = false;
  double refreshRate = 0;  // Hz; 0 when no mode drives it
};

// Monitors in the server's order; exactly one is marked primary (the server's primary, else the
// first). Without RandR 1.5 the whole screen is one monitor named "screen".
NativeResult<std::vector<Monitor>> listMonitors();
NativeResult<std::vector<Monitor>> listMonitors(Connection& connection);

// The identifier a monitor of this name gets.
std::uint32_t monitorIdForName(std::string_view name);

// The monitor holding the pixel; none when no monitor does.
std::optional<Monitor> monitorAt(const std::vector<Monitor>& monitors, std::int32_t x, std::int32_t y);
// The monitor sharing the largest area with the rectangle (the first of equals); none when none
// overlaps.
std::optional<Monitor> monitorOverlapping(const std::vector<Monitor>& monitors, const PixelRect& rect);
const Monitor* primaryMonitor(const std::vector<Monitor>& monitors);

}  // namespace kovane::native::x11
