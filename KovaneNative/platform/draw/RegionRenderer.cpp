/*
 * Turns a drawn region of the edit, whose rectangle is given in fractions of the frame, into a
 * sprite just large enough for the mark and a margin. A lookup by kind, rectangle, colour, text
 * and frame size comes first. On a miss the mark is drawn with Cairo outside the lock, so two
 * threads may draw the same one and the later result stays in the cache. Empty results are not
 * stored and are worked out again on the next call.
 */
#include "platform/draw/RegionRenderer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "bridge/ParamDecoder.h"
#include "platform/draw/Cairo.h"
#include "render/FrameLayout.h"

namespace kovane::native {
namespace {

constexpr std::size_t kMaxOverlays = 128;

// A text label: a dark outline pass, then the fill, on one line from the area's left.
void drawText(cairo_t* cr, const std::string& text, const render::RgbColor& color, double x, double y, double h) {
  // A negative height, from an area dragged upwards, ends at the 6 pixel minimum.
  const double f = std::max(0.7 * h, 6.0);
  auto font = draw::semiboldFont("Sans", f);
  auto layout = draw::textLayout(*font, text);
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  const double baseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  const double left = x + 0.12 * f;
  // Centres letters taken as 0.7 f tall: with h = 100, f is 70 and the baseline falls at y + 74.5,
  // leaving 25.5 above and below.
  const double top = y + (h + 0.7 * f) / 2 - baseline;
  cairo_save(cr);
  cairo_move_to(cr, left, top);
  pango_cairo_layout_path(cr, layout.get());
  cairo_set_line_width(cr, std::max(0.125 * f, 2.0));
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_stroke(cr);
  // The stroke consumed the path and its current point, so the fill must be positioned again.
  cairo_move_to(cr, left, top);
  cairo_set_source_rgb(cr, color.r, color.g, color.b);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

}  // namespace

render::SpriteRef RegionRenderer::image(const ExportRegion& region, double W, double H) {
  if (region.kind == ExportRegionKind::blur || region.kind == ExportRegionKind::pixelate) return nullptr;
  const auto& r = region.rect;
  // 17 significant digits keep any two different doubles apart in the key.
  const std::string key =
      fmt::format("{}|{:.17g},{:.17g},{:.17g},{:.17g}|{}|{}|{}x{}", wireName(region.kind), r.x, r.y, r.width, r.height,
                  region.color.value_or(""), region.text.value_or(""), static_cast<long>(W), static_cast<long>(H));
  {
    std::lock_guard guard(lock_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  const double u = std::max(0.004 * H, 2.0);
  const double ax = r.x * W, ay = r.y * H, aw = r.width * W, ah = r.height * H;
  // Width and height may be negative, which gives an arrow its direction; the bounds need the
  // smaller corner.
  const double nx = std::min(ax, ax + aw), ny = std::min(ay, ay + ah);
  const double bx0 = std::max(nx - 6 * u, 0.0), by0 = std::max(ny - 6 * u, 0.0);
  const double bx1 = std::min(nx + std::abs(aw) + 6 * u, W), by1 = std::min(ny + std::abs(ah) + 6 * u, H);
  // Written negated so that NaN sides are turned away too.
  if (!(bx1 - bx0 >= 1) || !(by1 - by0 >= 1)) return nullptr;
  const int left = static_cast<int>(std::floor(bx0));
  const int top = static_cast<int>(std::floor(by0));
  draw::SpriteCanvas canvas(static_cast<int>(std::ceil(bx1)) - left, static_cast<int>(std::ceil(by1)) - top);
  if (!canvas.ok()) return nullptr;
  cairo_t* cr = canvas.cr();
  // From here on shapes use frame coordinates.
  cairo_translate(cr, -left, -top);
  const auto color = render::parseHexColor(region.color.value_or("#000000")).value_or(render::RgbColor{});
  cairo_set_source_rgb(cr, color.r, color.g, color.b);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (region.kind) {
    case ExportRegionKind::redact:
      cairo_rectangle(cr, ax, ay, aw, ah);
      cairo_fill(cr);
      break;
    case ExportRegionKind::arrow: {
      const double px = ax, py = ay, qx = ax + aw, qy = ay + ah;
      cairo_set_line_width(cr, u);
      cairo_move_to(cr, px, py);
      cairo_line_to(cr, qx, qy);
      cairo_stroke(cr);
      const double a = std::atan2(qy - py, qx - px);
      const double length = std::max(3.5 * u, 10.0);
      cairo_move_to(cr, qx, qy);
      cairo_line_to(cr, qx - length * std::cos(a - M_PI / 7), qy - length * std::sin(a - M_PI / 7));
      cairo_line_to(cr, qx - length * std::cos(a + M_PI / 7), qy - length * std::sin(a + M_PI / 7));
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    }
    case ExportRegionKind::rect:
      cairo_set_line_width(cr, u);
      // Inset by half the line: with u = 4, a 100 wide area is stroked from 2 to 98 and inked from
      // 0 to 100.
      cairo_rectangle(cr, nx + u / 2, ny + u / 2, std::abs(aw) - u, std::abs(ah) - u);
      cairo_stroke(cr);
      break;
    case ExportRegionKind::highlight:
      cairo_set_source_rgba(cr, color.r, color.g, color.b, 0.35);
      cairo_rectangle(cr, ax, ay, aw, ah);
      cairo_fill(cr);
      break;
    case ExportRegionKind::text: drawText(cr, region.text.value_or(""), color, ax, ay, ah); break;
    case ExportRegionKind::blur:
    case ExportRegionKind::pixelate: break;
  }
  auto sprite = canvas.finish(left, top);
  if (!sprite) return nullptr;
  std::lock_guard guard(lock_);
  // Checked before inserting, so the map can reach 129 entries before it is emptied.
  if (cache_.size() > kMaxOverlays) cache_.clear();
  cache_[key] = sprite;
  return sprite;
}

std::size_t RegionRenderer::cached() const {
  std::lock_guard guard(lock_);
  return cache_.size();
}

}  // namespace kovane::native
