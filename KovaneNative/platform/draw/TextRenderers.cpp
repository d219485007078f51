#include "platform/draw/TextRenderers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "bridge/ParamDecoder.h"
#include "platform/draw/Cairo.h"
#include "render/Ticks.h"

namespace kovane::native {
namespace {

constexpr std::size_t kMaxTitles = 64;
constexpr std::size_t kMaxCaptions = 128;

struct BoxedText {
  std::string family;
  double pixels = 0;
  double wrapWidth = 0;
  bool centred = false;
  double padX = 0;
  double padY = 0;
  double boxRadius = 0;
  double boxAlpha = 0;      // 0: no box
  double outlineWidth = 0;  // 0: no outline
  double outlineAlpha = 0;
};

// Where the box of a given size goes in the frame: its top-left corner, in frame pixels.
using Placement = std::function<std::pair<double, double>(double w, double h)>;

struct Measured {
  draw::LayoutPtr layout;
  double width = 0;  // the box
  double height = 0;
  double textHeight = 0;
};

Measured measure(const std::string& text, const BoxedText& style) {
  auto font = draw::semiboldFont(style.family, style.pixels);
  Measured m;
  m.layout = draw::textLayout(*font, text);
  pango_layout_set_width(m.layout.get(), static_cast<int>(style.wrapWidth * PANGO_SCALE));
  pango_layout_set_wrap(m.layout.get(), PANGO_WRAP_WORD_CHAR);
  if (style.centred) pango_layout_set_alignment(m.layout.get(), PANGO_ALIGN_CENTER);
  PangoRectangle logical;
  pango_layout_get_extents(m.layout.get(), nullptr, &logical);
  // The suggested size: the widest line and all lines' height.
  const double textWidth = std::min(static_cast<double>(logical.width) / PANGO_SCALE, style.wrapWidth);
  m.textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
  m.width = std::ceil(2 * style.padX + textWidth);
  m.height = std::ceil(2 * style.padY + m.textHeight);
  // Lines are laid out within the suggested width, as the box is drawn around it.
  pango_layout_set_width(m.layout.get(), static_cast<int>((std::ceil(textWidth) + 1) * PANGO_SCALE));
  return m;
}

// Draws the part of the box at (left, top) that lies in the frame; the sprite is placed relative
// to the box's corner.
render::SpriteRef drawBoxed(const Measured& m, const BoxedText& style, int left, int top, double frameWidth,
                            double frameHeight) {
  const int x0 = std::max(0, left);
  const int y0 = std::max(0, top);
  const int x1 = std::min(static_cast<int>(frameWidth), left + static_cast<int>(m.width));
  const int y1 = std::min(static_cast<int>(frameHeight), top + static_cast<int>(m.height));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  draw::SpriteCanvas canvas(x1 - x0, y1 - y0);
  if (!canvas.ok()) return nullptr;
  cairo_t* cr = canvas.cr();
  cairo_translate(cr, left - x0, top - y0);
  if (style.boxAlpha > 0) {
    draw::roundedRectangle(cr, 0, 0, m.width, m.height, style.boxRadius);
    cairo_set_source_rgba(cr, 0, 0, 0, style.boxAlpha);
    cairo_fill(cr);
  }
  // The text fills its frame from the top, as a text frame of the suggested height does.
  const double textTop = m.height - style.padY - std::ceil(m.textHeight);
  if (style.outlineWidth > 0) {
    cairo_move_to(cr, style.padX, textTop);
    pango_cairo_layout_path(cr, m.layout.get());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2 * style.outlineWidth);  // half of the stroke lies under the fill
    cairo_set_source_rgba(cr, 0, 0, 0, style.outlineAlpha);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, style.padX, textTop);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  pango_cairo_show_layout(cr, m.layout.get());
  return canvas.finish(x0 - left, y0 - top);
}

bool cutByFrame(double width, double height, int left, int top, double W, double H) {
  return left < 0 || top < 0 || left + width > W || top + height > H;
}

// The image of a text at its place, from the cache when it was drawn before: one entry per text,
// style and frame size holds the box's size and its drawing, shared by every place where the box
// lies whole in the frame; a box cut by the frame's edge has an entry per place. The layout, the
// costly part, is made only on a miss.
template <class Place, class Measure, class Draw>
PlacedSprite lookupOrDraw(std::mutex& lock, std::unordered_map<std::string, TextBox>& cache, std::size_t bound,
                          const std::string& key, std::string_view place, double W, double H, Place where,
                          Measure measureText, Draw draw) {
  const std::string placedKey = key + "|" + std::string(place);
  std::optional<TextBox> known;
  {
    std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) known = it->second;
  }
  if (known) {
    const auto [left, top] = where(known->width, known->height);
    if (!cutByFrame(known->width, known->height, left, top, W, H)) return {known->sprite, left, top};
    std::lock_guard guard(lock);
    if (auto it = cache.find(placedKey); it != cache.end()) return {it->second.sprite, left, top};
  }
  const Measured m = measureText();
  const auto [left, top] = where(m.width, m.height);
  const bool cut = cutByFrame(m.width, m.height, left, top, W, H);
  render::SpriteRef sprite = draw(m, left, top);
  std::lock_guard guard(lock);
  if (cache.size() > bound) cache.clear();
  cache[key] = TextBox{cut ? nullptr : sprite, m.width, m.height};
  if (cut) cache[placedKey] = TextBox{sprite, m.width, m.height};
  return {sprite, left, top};
}

// The first installed family with rounded letters, else the plain face.
const std::string& roundedFamily() {
  static const std::string family = [] {
    static constexpr const char* kCandidates[] = {"Nunito",    "Varela Round", "M PLUS Rounded 1c",
                                                  "Quicksand", "Comfortaa",    "Arial Rounded MT Bold"};
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
    std::string found = "Sans";
    for (const char* candidate : kCandidates) {
      for (int i = 0; i < count && found == "Sans"; ++i) {
        if (g_ascii_strcasecmp(pango_font_family_get_name(families[i]), candidate) == 0) found = candidate;
      }
    }
    g_free(families);
    return found;
  }();
  return family;
}

}  // namespace

PlacedSprite TitleRenderer::image(const ExportTitle& title, double W, double H) {
  static constexpr double kFactors[] = {0.035, 0.05, 0.075};
  const double pt = std::max(H * kFactors[static_cast<int>(title.size)], 14.0);
  BoxedText style;
  style.family = "Sans";
  style.pixels = pt;
  style.wrapWidth = W * 0.86;
  style.padX = pt * 0.7;
  style.padY = pt * 0.4;
  style.boxRadius = pt * 0.35;
  style.boxAlpha = 0.68;
  const auto where = [&](double width, double height) {
    double yUp = 0.08 * H;
    if (title.position == ExportTitlePosition::top) yUp = 0.92 * H - height;
    if (title.position == ExportTitlePosition::center) yUp = (H - height) * 0.5;
    return std::pair{static_cast<int>(std::lround((W - width) * 0.5)), static_cast<int>(std::lround(H - yUp - height))};
  };
  const std::string key =
      fmt::format("{}|{}|{}x{}", title.text, wireName(title.size), static_cast<long>(W), static_cast<long>(H));
  return lookupOrDraw(
      lock_, cache_, kMaxTitles, key, wireName(title.position), W, H, where,
      [&] {
        {
          std::lock_guard guard(lock_);
          ++layouts_;
        }
        return measure(title.text, style);
      },
      [&](const Measured& m, int left, int top) { return drawBoxed(m, style, left, top, W, H); });
}

std::size_t TitleRenderer::cached() const {
  std::lock_guard guard(lock_);
  return cache_.size();
}

std::size_t TitleRenderer::layouts() const {
  std::lock_guard guard(lock_);
  return layouts_;
}

PlacedSprite CaptionRenderer::image(const std::string& text, const ExportCaptionStyle& style, double W, double H) {
  static constexpr double kFactors[] = {0.04, 0.052, 0.068};
  const double pt = std::max(render::roundHalfAway(H * kFactors[static_cast<int>(style.size)]), 12.0);
  BoxedText boxed;
  switch (style.font) {
    case ExportCaptionFont::system: boxed.family = "Sans"; break;
    case ExportCaptionFont::rounded: boxed.family = roundedFamily(); break;
    case ExportCaptionFont::serif: boxed.family = "Serif"; break;
    case ExportCaptionFont::mono: boxed.family = "Monospace"; break;
  }
  boxed.pixels = pt;
  boxed.wrapWidth = render::roundHalfAway(W * 0.84);
  boxed.centred = true;
  boxed.padX = render::roundHalfAway(pt * 0.55);
  boxed.padY = render::roundHalfAway(pt * 0.28);
  boxed.boxRadius = pt * 0.3;
  boxed.boxAlpha = style.box ? 0.72 : 0;
  if (!style.box) {
    boxed.outlineWidth = pt * 0.025;
    boxed.outlineAlpha = 0.9;
  }
  const auto where = [&](double width, double height) {
    const double margin = render::roundHalfAway(0.06 * H);
    const double yUp = style.position == ExportCaptionPosition::top ? H - margin - height : margin;
    return std::pair{static_cast<int>(render::roundHalfAway((W - width) * 0.5)),
                     static_cast<int>(std::lround(H - yUp - height))};
  };
  const std::string key = fmt::format("{}|{}|{}|{}|{}x{}", text, wireName(style.size), wireName(style.font),
                                      style.box ? "true" : "false", static_cast<long>(W), static_cast<long>(H));
  return lookupOrDraw(
      lock_, cache_, kMaxCaptions, key, wireName(style.position), W, H, where, [&] { return measure(text, boxed); },
      [&](const Measured& m, int left, int top) { return drawBoxed(m, boxed, left, top, W, H); });
}

std::size_t CaptionRenderer::cached() const {
  std::lock_guard guard(lock_);
  return cache_.size();
}

}  // namespace kovane::native
