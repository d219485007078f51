/*
 * Turns key labels into plate sprites and stacks them on a frame. `render` asks `layout` for
 * positions, and `layout` gets each plate from `labelImage`, which caches them by font size, text
 * and, when cut, width. The lock is released while a plate is drawn, so two threads may draw the
 * same one, and the later one is kept.
 */
#include "platform/draw/KeystrokeRenderer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/draw/Cairo.h"

namespace kovane::native {

namespace {
constexpr std::size_t kMaxPlates = 64;
}

render::SpriteRef KeystrokeRenderer::labelImage(const std::string& text, double height, double maxWidth) {
  // At a height of 1080 the font is 41.04 pixels and the plate 89 high; below about 474 the
  // minimum of 18 applies.
  const double fontSize = std::max(18.0, 0.038 * height);
  const double pad = 0.75 * fontSize;
  const double plateHeight = std::ceil(2 * 0.45 * fontSize + 1.25 * fontSize);

  auto font = draw::semiboldFont("Sans", fontSize);
  auto layout = draw::textLayout(*font, text);
  // Keeps line breaks in the text from starting new lines, as the plate is one line high.
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  PangoRectangle ink;
  pango_layout_get_extents(layout.get(), &ink, nullptr);
  const double bx = static_cast<double>(ink.x) / PANGO_SCALE;
  const double bw = static_cast<double>(ink.width) / PANGO_SCALE;
  // The text's room is at least one font size, so a narrow label such as a single letter still
  // gets a well-shaped plate.
  const double plateWidth = std::ceil(2 * pad + std::max(bw, fontSize));

  // Only what can lie in the frame is drawn: a plate is centred, so its middle part shows.
  const int width = static_cast<int>(std::min(plateWidth, std::max(1.0, std::floor(maxWidth))));
  // A 500 pixel plate limited to 300 skips its first 100 pixels and loses as many on the right.
  const int skip = static_cast<int>(std::floor((plateWidth - width) / 2));
  std::string key = fmt::format("{}|{}", fontSize, text);
  // Only a cut plate has its width in the key, so uncut ones are shared whatever the limit was.
  if (width < plateWidth) key += fmt::format("|{}", width);
  {
    std::lock_guard guard(lock_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  const int h = static_cast<int>(plateHeight);
  draw::SpriteCanvas canvas(width, h);
  if (!canvas.ok()) return nullptr;
  cairo_t* cr = canvas.cr();
  cairo_translate(cr, -skip, 0);
  draw::roundedRectangle(cr, 0, 0, plateWidth, plateHeight, 0.28 * plateHeight);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.72);
  cairo_fill(cr);
  // The baseline sits (H - size) / 2 + 0.18 size above the plate's bottom edge.
  const double baselineFromTop = plateHeight - ((plateHeight - fontSize) * 0.5 + 0.18 * fontSize);
  const double baseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  // Centres the visible ink rather than the layout's origin, hence the `- bx`. Pango draws from
  // the layout's top, so the baseline's depth is taken off the wanted height.
  cairo_move_to(cr, (plateWidth - bw) * 0.5 - bx, baselineFromTop - baseline);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  pango_cairo_show_layout(cr, layout.get());
  auto plate = canvas.finish(skip, 0);
  if (!plate) return nullptr;
  std::lock_guard guard(lock_);
  if (cache_.size() > kMaxPlates) cache_.clear();
  cache_[key] = plate;
  return plate;
}

std::vector<KeystrokeRenderer::Placed> KeystrokeRenderer::layout(const std::vector<render::VisibleLabel>& labels,
                                                                 const Rect& rect, int frameHeight) {
  std::vector<Placed> out;
  double y = rect.y + 0.07 * rect.height;
  // Goes from the last label to the first, so the last gets the lowest place.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    auto plate = labelImage(it->text, rect.height, rect.width);
    if (!plate) continue;
    // Plate geometry is that of the whole plate; a clipped plate starts `plate->x` pixels in.
    const double fullWidth = plate->width + 2.0 * plate->x;
    const double left = rect.x + (rect.width - fullWidth) * 0.5;
    // Flips from bottom-based y to top-based rows. In a 1080 high frame filled by the rectangle,
    // the first 89 pixel plate has y = 75.6 and its top at 915; the next starts at y = 177.56.
    const double top = frameHeight - y - plate->height;
    out.push_back({plate, static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), it->opacity});
    y += 0.012 * rect.height + plate->height;
  }
  return out;
}

void KeystrokeRenderer::render(const std::vector<render::VisibleLabel>& labels, const render::BgraImage& frame,
                               const Rect& rect) {
  for (const auto& placed : layout(labels, rect, frame.height)) {
    render::blendSprite(frame, *placed.plate, placed.x, placed.y, placed.opacity);
  }
}

std::size_t KeystrokeRenderer::cachedPlates() const {
  std::lock_guard guard(lock_);
  return cache_.size();
}

}  // namespace kovane::native
