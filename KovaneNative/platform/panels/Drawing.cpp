/*
 * Draws the panels' text with Pango and their symbols as Cairo paths. Measuring and drawing text
 * go through the same styling step, so a measured size fits what is drawn later. The symbol
 * helpers work around an origin at the symbol's centre, with y pointing down and lengths as
 * fractions of the size s. They rely on drawSymbol having set the translation, colour, line width
 * and round caps, and they must run inside its group.
 */
#include "platform/panels/Drawing.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <string>

namespace kovane::native::panels::gtk {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives back the reference that creating the layout returned.
struct LayoutUnref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutUnref>;

void styleLayout(PangoLayout* layout, std::string_view text, const TextStyle& style) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, style.monospace ? "Monospace" : "Sans");
  // Text that is not bold is medium, not normal, weight.
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_MEDIUM);
  // The panels' sizes are screen points, so the size is absolute, not typographic.
  pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
  // The layout keeps its own copy of the description, so ours is freed right after.
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  if (style.tracking != 0) {
    PangoAttrList* attributes = pango_attr_list_new();
    // The list takes ownership of the attribute, and the layout takes its own reference to the
    // list, so only the list is released here.
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(static_cast<int>(style.tracking * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  // The byte length is passed along because a string_view need not end in a zero.
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
}

PangoContext* measuringContext() {
  // Made on the first call and kept for the life of the process, so text can be measured with no
  // Cairo context at hand.
  static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  return context;
}

// Strokes are a ninth of the symbol's size, as the system's symbols are at semibold.
double strokeFor(double size) {
  // The floor keeps small symbols visible: size 8 would give 0.89 and gets 1, while size 18 gives
  // 2.
  return std::max(1.0, size / 9);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}

// Runs from upper left to lower right. The wider stroke is set between save and restore, so the
// caller's width survives.
void slash(cairo_t* cr, double s) {
  cairo_save(cr);
  cairo_set_line_width(cr, strokeFor(s) * 1.2);
  line(cr, -0.45 * s, -0.45 * s, 0.45 * s, 0.45 * s);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Only the capsule follows fill; the cup and stand are stroked either way. The capsule's radius is
// half its width, which makes its ends half circles.
void microphone(cairo_t* cr, double s, bool fill) {
  roundedRect(cr, Rect{-0.17 * s, -0.45 * s, 0.34 * s, 0.55 * s}, 0.17 * s);
  fill ? cairo_fill(cr) : cairo_stroke(cr);
  // With y pointing down, angles from 0 to pi pass through the bottom. The cup's lowest point is
  // -0.05 + 0.3 = 0.25 of s, where the stem starts.
  cairo_arc(cr, 0, -0.05 * s, 0.3 * s, 0, kPi);
  cairo_stroke(cr);
  line(cr, 0, 0.25 * s, 0, 0.45 * s);
  line(cr, -0.18 * s, 0.45 * s, 0.18 * s, 0.45 * s);
  cairo_stroke(cr);
}

void speaker(cairo_t* cr, double s, bool waves) {
  cairo_move_to(cr, -0.45 * s, -0.15 * s);
  cairo_line_to(cr, -0.25 * s, -0.15 * s);
  cairo_line_to(cr, 0.0, -0.38 * s);
  cairo_line_to(cr, 0.0, 0.38 * s);
  cairo_line_to(cr, -0.25 * s, 0.15 * s);
  cairo_line_to(cr, -0.45 * s, 0.15 * s);
  cairo_close_path(cr);
  cairo_fill(cr);
  if (!waves) return;
  // Both waves open 60 degrees above and below the axis to the right.
  cairo_arc(cr, 0.02 * s, 0, 0.2 * s, -kPi / 3, kPi / 3);
  cairo_stroke(cr);
  cairo_arc(cr, 0.02 * s, 0, 0.38 * s, -kPi / 3, kPi / 3);
  cairo_stroke(cr);
}

void videoCamera(cairo_t* cr, double s, bool fill) {
  roundedRect(cr, Rect{-0.45 * s, -0.25 * s, 0.6 * s, 0.5 * s}, 0.08 * s);
  fill ? cairo_fill(cr) : cairo_stroke(cr);
  cairo_move_to(cr, 0.2 * s, 0);
  cairo_line_to(cr, 0.45 * s, -0.2 * s);
  cairo_line_to(cr, 0.45 * s, 0.2 * s);
  cairo_close_path(cr);
  fill ? cairo_fill(cr) : cairo_stroke(cr);
}

// The unrotated shape points right. Positive angles turn clockwise here because y points down, so
// a quarter turn of pi / 2 makes it point down.
void chevron(cairo_t* cr, double s, double angle) {
  cairo_save(cr);
  cairo_rotate(cr, angle);
  cairo_set_line_width(cr, strokeFor(s) * 1.4);
  cairo_move_to(cr, -0.12 * s, -0.3 * s);
  cairo_line_to(cr, 0.16 * s, 0);
  cairo_line_to(cr, -0.12 * s, 0.3 * s);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void arrowToLine(cairo_t* cr, double s, bool down) {
  // The sign flips y, so the upward arrow is the same drawing mirrored. At s 20 pointing down, the
  // shaft runs from -7 to 4, the tip is at 4.4 and the bar at 8.4.
  const double d = down ? 1 : -1;
  line(cr, 0, -0.35 * s * d, 0, 0.2 * s * d);
  cairo_stroke(cr);
  cairo_move_to(cr, -0.2 * s, 0.02 * s * d);
  cairo_line_to(cr, 0, 0.22 * s * d);
  cairo_line_to(cr, 0.2 * s, 0.02 * s * d);
  cairo_stroke(cr);
  line(cr, -0.35 * s, 0.42 * s * d, 0.35 * s, 0.42 * s * d);
  cairo_stroke(cr);
}

// Fills with the operator in force, so the same shape either paints or, under CLEAR, cuts itself
// out of what is already in the group.
void pencilTip(cairo_t* cr, double s) {
  cairo_move_to(cr, -0.3 * s, 0.3 * s);
  cairo_line_to(cr, -0.22 * s, 0.05 * s);
  cairo_line_to(cr, 0.18 * s, -0.35 * s);
  cairo_line_to(cr, 0.35 * s, -0.18 * s);
  cairo_line_to(cr, -0.05 * s, 0.22 * s);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void letterA(cairo_t* cr, double s, double scale, double dx) {
  const double h = 0.7 * s * scale;
  const double w = 0.55 * s * scale;
  // The baseline ignores scale, so letters of different sizes stand on the same line.
  const double base = 0.35 * s;
  cairo_move_to(cr, dx - w / 2, base);
  cairo_line_to(cr, dx, base - h);
  cairo_line_to(cr, dx + w / 2, base);
  line(cr, dx - w / 4, base - h / 2.6, dx + w / 4, base - h / 2.6);
  cairo_stroke(cr);
}

}  // namespace

void setColour(cairo_t* cr, const Colour& c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// Adds a closed outline to the current path without drawing it; the caller fills or strokes.
// Several calls can therefore build one path, as the two pause bars do.
void roundedRect(cairo_t* cr, const Rect& r, double tl, double tr, double br, double bl) {
  const double x0 = minX(r);
  const double y0 = minY(r);
  const double x1 = maxX(r);
  const double y1 = maxY(r);
  // Each radius is held to half the shorter side so neighbouring arcs can't overlap: a 30 by 20
  // box asked for 18 gets 10.
  const double limit = std::min(r.width, r.height) / 2;
  tl = std::min(tl, limit);
  tr = std::min(tr, limit);
  br = std::min(br, limit);
  bl = std::min(bl, limit);
  // Without a new sub-path the first arc would be joined by a line to any earlier current point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - tr, y0 + tr, tr, -kPi / 2, 0);
  cairo_arc(cr, x1 - br, y1 - br, br, 0, kPi / 2);
  cairo_arc(cr, x0 + bl, y1 - bl, bl, kPi / 2, kPi);
  cairo_arc(cr, x0 + tl, y0 + tl, tl, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
  roundedRect(cr, r, radius, radius, radius, radius);
}

Size measureText(std::string_view text, const TextStyle& style) {
  LayoutPtr layout(pango_layout_new(measuringContext()));
  styleLayout(layout.get(), text, style);
  PangoRectangle logical{};
  // Uses the logical box, which follows the font's line height and not the ink, so strings with
  // and without descenders centre alike. Pango's units are divided by PANGO_SCALE.
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return Size{static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

void drawText(cairo_t* cr, std::string_view text, const TextStyle& style, Point topLeft, const Colour& colour) {
  LayoutPtr layout(pango_cairo_create_layout(cr));
  styleLayout(layout.get(), text, style);
  cairo_save(cr);
  setColour(cr, colour);
  // Pango takes this point as the layout's top-left corner, not the text's baseline.
  cairo_move_to(cr, topLeft.x, topLeft.y);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

void drawTextCentred(cairo_t* cr, std::string_view text, const TextStyle& style, const Rect& box,
                     const Colour& colour) {
  const Size size = measureText(text, style);
  drawText(cr, text, style, Point{midX(box) - size.width / 2, midY(box) - size.height / 2}, colour);
}

// Draws the named symbol in a box of about s by s around the centre. A name that matches no branch
// leaves the group empty, so nothing appears and no error is raised.
void drawSymbol(cairo_t* cr, std::string_view name, Point centre, double s, const Colour& colour) {
  cairo_save(cr);
  // A group of its own, so the cut-outs of filled symbols clear only the symbol.
  cairo_push_group(cr);
  cairo_translate(cr, centre.x, centre.y);
  setColour(cr, colour);
  cairo_set_line_width(cr, strokeFor(s));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const std::string n(name);
  if (n == "camera.fill") {
    roundedRect(cr, Rect{-0.45 * s, -0.28 * s, 0.9 * s, 0.62 * s}, 0.1 * s);
    // The hump reaches down to -0.26 of s, just past the body's top at -0.28, so the two fill as
    // one shape.
    cairo_rectangle(cr, -0.15 * s, -0.4 * s, 0.3 * s, 0.14 * s);
    cairo_fill(cr);
    // CLEAR ignores the colour and removes what the group holds, which turns the lens into a hole
    // showing the panel behind.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, 0, 0.03 * s, 0.16 * s, 0, 2 * kPi);
    cairo_fill(cr);
  } else if (n == "rectangle.dashed") {
    // Square ends: round caps as wide as the line would close the gaps at button sizes.
    const double dash[] = {0.16 * s, 0.12 * s};
    // At s 20 a dash is 3.2 long and a gap 2.4, against a line about 2.2 wide.
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    roundedRect(cr, Rect{-0.45 * s, -0.32 * s, 0.9 * s, 0.64 * s}, 0.05 * s);
    cairo_stroke(cr);
  } else if (n == "display") {
    roundedRect(cr, Rect{-0.45 * s, -0.38 * s, 0.9 * s, 0.6 * s}, 0.06 * s);
    cairo_stroke(cr);
    line(cr, -0.18 * s, 0.42 * s, 0.18 * s, 0.42 * s);
    line(cr, 0, 0.22 * s, 0, 0.42 * s);
    cairo_stroke(cr);
  } else if (n == "arrow.down.to.line" || n == "arrow.up.to.line") {
    arrowToLine(cr, s, n == "arrow.down.to.line");
  } else if (n == "timer" || n == "timer.circle.fill") {
    cairo_arc(cr, 0, 0.05 * s, 0.38 * s, 0, 2 * kPi);
    if (n == "timer") {
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    // The hand is drawn on the outlined dial but cut out of the filled one.
    line(cr, 0, 0.05 * s, 0.15 * s, -0.12 * s);
    cairo_stroke(cr);
    // Back to normal painting, or the button on top of the filled timer would be cleared instead
    // of drawn.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    line(cr, -0.1 * s, -0.45 * s, 0.1 * s, -0.45 * s);
    cairo_stroke(cr);
  } else if (n == "record.circle") {
    cairo_arc(cr, 0, 0, 0.42 * s, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 0, 0.22 * s, 0, 2 * kPi);
    cairo_fill(cr);
  } else if (n == "mic.fill" || n == "mic.slash" || n == "mic.slash.fill") {
    // Only the plain slash variant is an outline.
    microphone(cr, s, n != "mic.slash");
    if (n != "mic.fill") slash(cr, s);
  } else if (n == "speaker.wave.2.fill" || n == "speaker.slash" || n == "speaker.slash.fill") {
    // Waves and slash exclude each other, and the two slashed names give the same picture.
    speaker(cr, s, n == "speaker.wave.2.fill");
    if (n != "speaker.wave.2.fill") slash(cr, s);
  } else if (n == "video.fill" || n == "video.slash" || n == "video.slash.fill") {
    videoCamera(cr, s, n != "video.slash");
    if (n != "video.fill") slash(cr, s);
  } else if (n == "ellipsis") {
    for (double x : {-0.3, 0.0, 0.3}) {
      cairo_arc(cr, x * s, 0, 0.07 * s, 0, 2 * kPi);
      cairo_fill(cr);
    }
  } else if (n == "chevron.right") {
    chevron(cr, s, 0);
  } else if (n == "chevron.down") {
    chevron(cr, s, kPi / 2);
  } else if (n == "chevron.left") {
    chevron(cr, s, kPi);
  } else if (n == "chevron.up") {
    chevron(cr, s, -kPi / 2);
  } else if (n == "pause.fill") {
    // The bars span -0.3 to -0.1 and 0.1 to 0.3 of s, so the gap is as wide as a bar.
    roundedRect(cr, Rect{-0.3 * s, -0.38 * s, 0.2 * s, 0.76 * s}, 0.04 * s);
    roundedRect(cr, Rect{0.1 * s, -0.38 * s, 0.2 * s, 0.76 * s}, 0.04 * s);
    cairo_fill(cr);
  } else if (n == "play.fill") {
    cairo_move_to(cr, -0.28 * s, -0.4 * s);
    cairo_line_to(cr, 0.4 * s, 0);
    cairo_line_to(cr, -0.28 * s, 0.4 * s);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (n == "stop.fill") {
    roundedRect(cr, Rect{-0.32 * s, -0.32 * s, 0.64 * s, 0.64 * s}, 0.08 * s);
    cairo_fill(cr);
  } else if (n == "pencil.tip") {
    pencilTip(cr, s);
  } else if (n == "pencil.tip.crop.circle" || n == "pencil.tip.crop.circle.fill") {
    cairo_arc(cr, 0, 0, 0.44 * s, 0, 2 * kPi);
    if (n == "pencil.tip.crop.circle") {
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    pencilTip(cr, s * 0.7);
  } else if (n == "camera.viewfinder") {
    // Each pair of signs adds one corner bracket: its corner at 0.42 of s from both axes, with
    // arms 0.2 long. The four are stroked together after the loops.
    const double a = 0.42 * s;
    const double b = 0.2 * s;
    for (double sx : {-1.0, 1.0}) {
      for (double sy : {-1.0, 1.0}) {
        cairo_move_to(cr, sx * a, sy * (a - b));
        cairo_line_to(cr, sx * a, sy * a);
        cairo_line_to(cr, sx * (a - b), sy * a);
      }
    }
    cairo_stroke(cr);
    roundedRect(cr, Rect{-0.2 * s, -0.12 * s, 0.4 * s, 0.26 * s}, 0.04 * s);
    cairo_fill(cr);
  } else if (n == "tortoise") {
    // Angles from pi to 2 pi pass through the top, giving the upper half of the circle; closing it
    // adds the flat underside.
    cairo_arc(cr, 0, 0.1 * s, 0.3 * s, kPi, 2 * kPi);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, 0.38 * s, 0.02 * s, 0.09 * s, 0, 2 * kPi);
    cairo_fill(cr);
    line(cr, -0.2 * s, 0.1 * s, -0.22 * s, 0.28 * s);
    line(cr, 0.2 * s, 0.1 * s, 0.22 * s, 0.28 * s);
    cairo_stroke(cr);
  } else if (n == "hare") {
    cairo_save(cr);
    // The scale flattens the circle into an ellipse 0.3 by 0.21 of s, and moves its centre from
    // 0.25 to 0.175. Restoring before the fill is fine, since the path isn't part of the saved
    // state.
    cairo_scale(cr, 1, 0.7);
    cairo_arc(cr, -0.05 * s, 0.25 * s, 0.3 * s, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_arc(cr, 0.28 * s, -0.05 * s, 0.12 * s, 0, 2 * kPi);
    cairo_fill(cr);
    line(cr, 0.3 * s, -0.15 * s, 0.22 * s, -0.45 * s);
    line(cr, 0.36 * s, -0.15 * s, 0.4 * s, -0.45 * s);
    cairo_stroke(cr);
  } else if (n == "textformat.size.smaller") {
    // Scales 0.55 and 0.9 put the small letter left of the large one; the larger variant swaps the
    // sides.
    letterA(cr, s, 0.55, -0.22 * s);
    letterA(cr, s, 0.9, 0.2 * s);
  } else if (n == "textformat.size.larger") {
    letterA(cr, s, 0.9, -0.2 * s);
    letterA(cr, s, 0.55, 0.25 * s);
  } else if (n == "arrow.left.and.right.righttriangle.left.righttriangle.right") {
    // The left triangle is filled and its mirror image on the right only outlined.
    cairo_move_to(cr, -0.08 * s, -0.35 * s);
    cairo_line_to(cr, -0.45 * s, 0.3 * s);
    cairo_line_to(cr, -0.08 * s, 0.3 * s);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, 0.08 * s, -0.35 * s);
    cairo_line_to(cr, 0.45 * s, 0.3 * s);
    cairo_line_to(cr, 0.08 * s, 0.3 * s);
    cairo_close_path(cr);
    cairo_stroke(cr);
  } else if (n == "xmark") {
    line(cr, -0.3 * s, -0.3 * s, 0.3 * s, 0.3 * s);
    line(cr, 0.3 * s, -0.3 * s, -0.3 * s, 0.3 * s);
    cairo_stroke(cr);
  } else if (n == "arrow.uturn.backward") {
    // Bulges to the right from y -0.23 to 0.33 of s. The tail continues level from the lower end,
    // and the arrow's shaft meets the upper one.
    cairo_arc(cr, 0.05 * s, 0.05 * s, 0.28 * s, -kPi / 2, kPi / 2);
    cairo_line_to(cr, -0.2 * s, 0.33 * s);
    cairo_stroke(cr);
    cairo_move_to(cr, -0.1 * s, -0.42 * s);
    cairo_line_to(cr, -0.3 * s, -0.23 * s);
    cairo_line_to(cr, -0.1 * s, -0.04 * s);
    cairo_stroke(cr);
    line(cr, -0.3 * s, -0.23 * s, 0.05 * s, -0.23 * s);
    cairo_stroke(cr);
  } else if (n == "trash") {
    line(cr, -0.4 * s, -0.3 * s, 0.4 * s, -0.3 * s);
    line(cr, -0.12 * s, -0.42 * s, 0.12 * s, -0.42 * s);
    cairo_stroke(cr);
    // Left open at the top, where the lid line already runs between the sides.
    cairo_move_to(cr, -0.3 * s, -0.3 * s);
    cairo_line_to(cr, -0.24 * s, 0.42 * s);
    cairo_line_to(cr, 0.24 * s, 0.42 * s);
    cairo_line_to(cr, 0.3 * s, -0.3 * s);
    cairo_stroke(cr);
  }
  // Popping also undoes the state set since the push, including the translation and any CLEAR
  // operator, so the paint below lays the finished symbol normally over the panel.
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace kovane::native::panels::gtk
