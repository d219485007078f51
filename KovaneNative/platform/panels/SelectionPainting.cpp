/*
 * Draws the overlay in layers, from the still picture and the dimming up through the hint and the
 * selection to the loupe, and works out which rectangles each part covers. Nothing is kept between
 * calls: paintSelectionView() gets what it needs from the SelectionLook. The box functions use the
 * same text, measuring and pill helpers as the painting, so a repaint limited to those boxes
 * matches what is drawn. A change to a margin, font or offset in the painting must therefore be
 * carried into the boxes, or old pixels stay on screen.
 */
#include "platform/panels/SelectionPainting.h"

#include "panels/AreaGeometry.h"
#include "panels/PixelLoupe.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/LoupePainting.h"

namespace kovane::native::panels::gtk {
namespace {

const TextStyle kHintText{15, false, false, 0};
const TextStyle kSizeText{12, true, true, 0};
// Room around a selection for its border and handles.
constexpr double kSelectionMargin = 8;

Rect grown(const Rect& r, double by) {
  return Rect{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

Rect unionOf(const Rect& a, const Rect& b) {
  const double x0 = std::min(minX(a), minX(b));
  const double y0 = std::min(minY(a), minY(b));
  return Rect{x0, y0, std::max(maxX(a), maxX(b)) - x0, std::max(maxY(a), maxY(b)) - y0};
}

// The parts of a outside b, as up to four rectangles.
void addDifference(std::vector<Rect>& out, const Rect& a, const Rect& b) {
  // The top and bottom strips take the full width of a, and the side strips only the height of the
  // common part, so no two overlap. With a at (0, 0) and b at (20, 20), both 100 by 100, the
  // result is a top strip 100 by 20 and a left strip 20 by 80. If b covers a, nothing is added.
  const Rect common = intersection(a, b);
  if (common.width <= 0 || common.height <= 0) {
    out.push_back(a);
    return;
  }
  if (minY(common) > minY(a)) out.push_back(Rect{a.x, a.y, a.width, minY(common) - minY(a)});
  if (maxY(common) < maxY(a)) out.push_back(Rect{a.x, maxY(common), a.width, maxY(a) - maxY(common)});
  if (minX(common) > minX(a)) out.push_back(Rect{a.x, common.y, minX(common) - minX(a), common.height});
  if (maxX(common) < maxX(a)) out.push_back(Rect{maxX(common), common.y, maxX(a) - maxX(common), common.height});
}

std::string hintText(SelectionPurpose purpose) {
  return std::string("Drag to select an area  ·  Return to ") +
         (purpose == SelectionPurpose::screenshot ? "capture" : "record") + "  ·  Esc to cancel";
}

std::string sizeText(const Rect& selection, double scale) {
  const auto pixels = pixelSize(selection, scale);
  return std::to_string(pixels.width) + " × " + std::to_string(pixels.height);
}

// The size pill above the selection's top-left corner, or inside it at the top of the display.
Rect sizePill(const Rect& selection, const Rect& bounds, const std::string& text) {
  const Size size = measureText(text, kSizeText);
  const double height = size.height + 8;
  const double width = size.width + 16;
  double y = minY(selection) - height - 8;
  double x = minX(selection);
  // With a text 15 high the pill is 23 high. A selection at y 100 puts it at 69; one at y 10 would
  // put it at -21, above the display, so it moves inside to 18.
  if (y < minY(bounds) + 4) {
    y = minY(selection) + 8;
    x = minX(selection) + 8;
  }
  x = std::max(x, minX(bounds) + 4);
  // The right edge is applied last and so wins over the left one when the pill is too wide for
  // both.
  x = std::min(x, maxX(bounds) - width - 4);
  return Rect{x, y, width, height};
}

void paintSelection(cairo_t* cr, const Rect& s, const Rect& bounds, double scale) {
  const Rect border = insetBy(s, 0.5, 0.5);
  cairo_set_line_width(cr, 1.5);
  cairo_rectangle(cr, border.x, border.y, border.width, border.height);
  setColour(cr, black(0.6));
  // A solid dark line first, then white dashes over the same path, so the border shows on light
  // and dark pictures alike.
  cairo_stroke_preserve(cr);
  const double dash[] = {6, 4};
  cairo_set_dash(cr, dash, 2, 0);
  setColour(cr, white(1));
  cairo_stroke(cr);
  // Dashes are part of the cairo state and would otherwise break up the outlines of the handles.
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, 1);
  for (const auto& [handle, at] : handlePoints(s)) {
    roundedRect(cr, Rect{at.x - 4.5, at.y - 4.5, 9, 9}, 2);
    setColour(cr, white(1));
    cairo_fill_preserve(cr);
    setColour(cr, black(0.5));
    cairo_stroke(cr);
  }
  const std::string text = sizeText(s, scale);
  const Rect pill = sizePill(s, bounds, text);
  roundedRect(cr, pill, pill.height / 2);
  setColour(cr, black(0.75));
  cairo_fill(cr);
  drawText(cr, text, kSizeText, Point{pill.x + 8, pill.y + 4}, white(1));
}

}  // namespace

Rect selectionBox(const Rect& selection, const Rect& bounds, double scale) {
  return unionOf(grown(selection, kSelectionMargin), grown(sizePill(selection, bounds, sizeText(selection, scale)), 2));
}

std::vector<Rect> selectionChangeBoxes(const std::optional<Rect>& before, const std::optional<Rect>& after,
                                       const Rect& bounds, double scale) {
  // When a selection appears or goes, its whole inside changes between dimmed and clear, so one
  // box around all of it is returned. With none before or after there is nothing to repaint.
  if (!before || !after) {
    if (!before && !after) return {};
    return {selectionBox(before ? *before : *after, bounds, scale)};
  }
  std::vector<Rect> boxes;
  for (const Rect& s : {*before, *after}) {
    // The border and the handles on it, then the size pill.
    const double m = kSelectionMargin;
    // Four bands centred on the edges, each 16 points thick, leave out the inside: a selection 100
    // wide at x 50 gets a top band from x 42, 116 wide.
    boxes.push_back(Rect{s.x - m, s.y - m, s.width + 2 * m, 2 * m});
    boxes.push_back(Rect{s.x - m, maxY(s) - m, s.width + 2 * m, 2 * m});
    boxes.push_back(Rect{s.x - m, s.y - m, 2 * m, s.height + 2 * m});
    boxes.push_back(Rect{maxX(s) - m, s.y - m, 2 * m, s.height + 2 * m});
    boxes.push_back(grown(sizePill(s, bounds, sizeText(s, scale)), 2));
  }
  // Where the dimming changes: what one selection covers and the other does not.
  addDifference(boxes, *before, *after);
  // Needed in both directions: the first call finds what becomes dimmed, this one what becomes
  // clear.
  addDifference(boxes, *after, *before);
  return boxes;
}

Rect loupeBox(Point pointer, const Rect& bounds) {
  return grown(loupeFrame(1, pointer, bounds), 8);
}

Rect hintBox(const Rect& bounds, SelectionPurpose purpose) {
  const Size text = measureText(hintText(purpose), kHintText);
  // The 18 and 10 points of padding are repeated as the text's offset in paintSelectionView(), so
  // change them together.
  return Rect{midX(bounds) - text.width / 2 - 18, midY(bounds) - text.height / 2 - 10, text.width + 36,
              text.height + 20};
}

void paintSelectionView(cairo_t* cr, const SelectionLook& look) {
  const Rect& b = look.bounds;
  if (look.still != nullptr) {
    cairo_save(cr);
    const double width = cairo_image_surface_get_width(look.still);
    const double height = cairo_image_surface_get_height(look.still);
    // Fits the picture's pixels to points: 2880 pixels over 1440 points scale by 0.5. The save and
    // restore around it keep the later layers in points.
    cairo_scale(cr, b.width / width, b.height / height);
    cairo_set_source_surface(cr, look.still, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_FAST);
    // Replaces what the surface held, alpha included, rather than blending with it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_save(cr);
  // Inside the selection a point lies in both rectangles, an even count, and stays unfilled. The
  // default winding rule would dim it too, as both run the same way round.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, b.x, b.y, b.width, b.height);
  if (look.selection) {
    cairo_rectangle(cr, look.selection->x, look.selection->y, look.selection->width, look.selection->height);
  }
  setColour(cr, black(0.45));
  cairo_fill(cr);
  cairo_restore(cr);

  if (look.hint) {
    const Rect plate = hintBox(b, look.purpose);
    roundedRect(cr, plate, 12);
    setColour(cr, black(0.6));
    cairo_fill(cr);
    drawText(cr, hintText(look.purpose), kHintText, Point{plate.x + 18, plate.y + 10}, white(1));
  }
  if (look.selection) paintSelection(cr, *look.selection, b, look.scale);
  if (!look.loupe.empty() && look.pointer && !look.moving) {
    const auto pixel = pixelCoordinate(look.loupe.width, look.loupe.height, *look.pointer, Size{b.width, b.height});
    if (const auto sample = sampleNeighbourhood(look.loupe, pixel.x, pixel.y)) {
      paintLoupe(cr, *sample, {}, *look.pointer, b);
    }
  }
}

}  // namespace kovane::native::panels::gtk
