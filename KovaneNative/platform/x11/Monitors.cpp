/*
 * Builds the display list from the RandR monitors and answers lookups on it. Listing joins two
 * server answers: the monitors give name, bounds and primary flag, while the CRTCs and their modes
 * give the refresh rate, matched by output or else by position. When no usable monitor comes back,
 * the root screen stands in as a single one, so a successful list is never empty. The lookups work
 * on a list the caller passes in and ask the server nothing.
 */
#include "platform/x11/Monitors.h"

#include <xcb/randr.h>

#include <unordered_map>

#include "platform/x11/Connection.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

// The rate is the pixel clock divided by the pixels of one full frame, blanking included:
// 148,500,000 Hz over 2200 by 1125 gives 60. Double scan sends each line twice, which halves the
// rate; interlace sends half the lines per field, which doubles it. Zero totals give 0 instead of
// a division by zero.
double modeRate(const xcb_randr_mode_info_t& mode) {
  if (mode.htotal == 0 || mode.vtotal == 0) return 0;
  double vtotal = mode.vtotal;
  if ((mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) vtotal *= 2;
  if ((mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) vtotal /= 2;
  return static_cast<double>(mode.dot_clock) / (static_cast<double>(mode.htotal) * vtotal);
}

// Refresh rate of every active CRTC with its rectangle, to match monitors against.
struct CrtcRate {
  PixelRect rect;
  double rate = 0;
  std::vector<xcb_randr_output_t> outputs;
};

std::vector<CrtcRate> crtcRates(Connection& connection) {
  auto* c = connection.raw();
  auto resources = replyOf<xcb_randr_get_screen_resources_current_reply_t>(
      c, xcb_randr_get_screen_resources_current(c, connection.root()), xcb_randr_get_screen_resources_current_reply);
  if (!resources) return {};
  std::unordered_map<std::uint32_t, double> rates;
  const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
  for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(resources.get()); ++i) {
    rates[modes[i].id] = modeRate(modes[i]);
  }
  const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  // All CRTC requests go out before the first reply is read, so the wait is about one round trip
  // instead of one per CRTC.
  std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
  cookies.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    cookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp));
  }
  std::vector<CrtcRate> out;
  for (auto cookie : cookies) {
    auto info = replyOf<xcb_randr_get_crtc_info_reply_t>(c, cookie, xcb_randr_get_crtc_info_reply);
    if (!info || info->mode == XCB_NONE) continue;
    // A mode id that is not in the table reads as rate 0, since the map's lookup creates a zero
    // entry for it.
    CrtcRate rate{{info->x, info->y, info->width, info->height}, rates[info->mode], {}};
    const auto* outputs = xcb_randr_get_crtc_info_outputs(info.get());
    rate.outputs.assign(outputs, outputs + xcb_randr_get_crtc_info_outputs_length(info.get()));
    out.push_back(std::move(rate));
  }
  return out;
}

// A shared output decides before position does, because mirrored CRTCs can show the same pixel at
// different rates.
double rateFor(const std::vector<CrtcRate>& crtcs, const std::vector<xcb_randr_output_t>& outputs,
               const PixelRect& bounds) {
  for (const auto& crtc : crtcs) {
    for (auto output : outputs) {
      for (auto driven : crtc.outputs) {
        if (driven == output) return crtc.rate;
      }
    }
  }
  // A virtual monitor has no output of its own: take the CRTC that shows its top-left pixel.
  for (const auto& crtc : crtcs) {
    if (crtc.rect.contains(bounds.x, bounds.y)) return crtc.rate;
  }
  return 0;
}

}  // namespace

std::uint32_t monitorIdForName(std::string_view name) {
  // FNV-1a: the same name gives the same number in every process.
  std::uint32_t hash = 2166136261u;
  for (unsigned char ch : name) {
    hash ^= ch;
    hash *= 16777619u;
  }
  // A hash of 0 becomes 1, which keeps the promise that an id is never 0.
  return hash == 0 ? 1 : hash;
}

NativeResult<std::vector<Monitor>> listMonitors() {
  auto connection = Connection::shared();
  if (!connection) return std::unexpected(connection.error());
  return listMonitors(**connection);
}

NativeResult<std::vector<Monitor>> listMonitors(Connection& connection) {
  auto* c = connection.raw();
  std::vector<Monitor> out;
  if (connection.hasRandr15()) {
    // The 1 asks for active monitors only.
    auto reply = replyOf<xcb_randr_get_monitors_reply_t>(c, xcb_randr_get_monitors(c, connection.root(), 1),
                                                         xcb_randr_get_monitors_reply);
    if (reply) {
      const auto crtcs = crtcRates(connection);
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
           xcb_randr_monitor_info_next(&it)) {
        const auto* info = it.data;
        Monitor monitor;
        monitor.name = connection.atomName(info->name);
        if (monitor.name.empty()) monitor.name = "monitor-" + std::to_string(info->name);
        monitor.id = monitorIdForName(monitor.name);
        monitor.bounds = {info->x, info->y, info->width, info->height};
        monitor.primary = info->primary != 0;
        const auto* outputs = xcb_randr_monitor_info_outputs(info);
        std::vector<xcb_randr_output_t> list(outputs, outputs + xcb_randr_monitor_info_outputs_length(info));
        monitor.refreshRate = rateFor(crtcs, list, monitor.bounds);
        if (!monitor.bounds.empty()) out.push_back(std::move(monitor));
      }
    }
  }
  // Reached without RandR 1.5, after a failed request, or when every monitor had empty bounds. A
  // lost connection ends up here too and has to be told apart first, because the screen's size is
  // still held locally and would pass for a live display.
  if (out.empty()) {
    if (connection.broken()) return fail(ErrorCode::captureInitializationFailed, std::string(kNoDisplay));
    const auto* screen = connection.screen();
    Monitor whole;
    whole.name = "screen";
    whole.id = monitorIdForName(whole.name);
    whole.bounds = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    whole.primary = true;
    out.push_back(whole);
  }
  bool anyPrimary = false;
  for (auto& monitor : out) {
    // Only one may be the main display, whatever the server says.
    if (monitor.primary && anyPrimary) monitor.primary = false;
    anyPrimary = anyPrimary || monitor.primary;
  }
  // The fallback above has filled an empty list by now, so front() exists.
  if (!anyPrimary) out.front().primary = true;
  return out;
}

std::optional<Monitor> monitorAt(const std::vector<Monitor>& monitors, std::int32_t x, std::int32_t y) {
  for (const auto& monitor : monitors) {
    if (monitor.bounds.contains(x, y)) return monitor;
  }
  return std::nullopt;
}

std::optional<Monitor> monitorOverlapping(const std::vector<Monitor>& monitors, const PixelRect& rect) {
  const Monitor* best = nullptr;
  std::int64_t bestArea = 0;
  for (const auto& monitor : monitors) {
    const auto area = intersection(monitor.bounds, rect).area();
    // Starting from 0 with a strict comparison rejects monitors that do not overlap and keeps the
    // first of equals: areas 300, 500 and 500 pick the second monitor.
    if (area > bestArea) {
      best = &monitor;
      bestArea = area;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

// The result points into the caller's vector, so it is good only while that vector lives
// unchanged; an empty list gives null.
const Monitor* primaryMonitor(const std::vector<Monitor>& monitors) {
  for (const auto& monitor : monitors) {
    if (monitor.primary) return &monitor;
  }
  return monitors.empty() ? nullptr : &monitors.front();
}

}  // namespace kovane::native::x11
