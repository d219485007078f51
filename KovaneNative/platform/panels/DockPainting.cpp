/*
 * Paints a finished dock layout with Cairo and decides nothing about positions of whole elements.
 * paintDock lays down the glass shape and its rim, then walks the elements in order and hands each
 * kind to its painter, so later elements cover earlier ones. The look carries what changes between
 * frames: the hovered and pressed elements, the pulse and reduced motion. Elements are recognised
 * by address, so its pointers must point into the same layout that is being painted.
 */
#include "platform/panels/DockPainting.h"

#include "platform/panels/Drawing.h"

namespace kovane::native::panels::gtk {
namespace {

constexpr double kRadius = 18;
constexpr double kButtonRadius = 10;

// The button's background. A disabled button has none, whatever its kind, and so shows no hover
// either. A plain button or a toggle that is off has zero alpha until hovered, when it rises to
// 0.10; a toggle that is on goes from 0.14 to 0.20.
Colour faceFill(const DockElement& e, bool hovering) {
  if (!e.enabled) return Colour{0, 0, 0, 0};
  switch (e.buttonKind) {
    case DockButtonKind::toggle: return e.on ? white(hovering ? 0.20 : 0.14) : white(hovering ? 0.10 : 0);
    case DockButtonKind::plain: return white(hovering ? 0.10 : 0);
    case DockButtonKind::secondary: return white(hovering ? 0.20 : 0.13);
    case DockButtonKind::primary: return hovering ? Colour{0.03, 0.5, 0.75, 1} : Colour{0, 0.439, 0.671, 1};
    case DockButtonKind::stop: return Colour{kSystemRed.red, kSystemRed.green, kSystemRed.blue, hovering ? 1.0 : 0.9};
  }
  return Colour{};
}

// The colour of symbol and caption. Being disabled wins over kind and state, so a toggle that is
// on but disabled still gets 0.28.
Colour foreground(const DockElement& e) {
  if (!e.enabled) return white(0.28);
  switch (e.buttonKind) {
    case DockButtonKind::secondary:
    case DockButtonKind::primary:
    case DockButtonKind::stop: return white(1);
    case DockButtonKind::plain: return white(0.82);
    case DockButtonKind::toggle: return white(e.on ? 1 : 0.5);
  }
  return white(1);
}

void paintButton(cairo_t* cr, const DockElement& e, const DockLook& look) {
  const bool hovering = look.hovered == &e;
  // Reduced motion leaves out the shrink; the hover fill still applies.
  const bool pressed = look.pressed == &e && !look.reduceMotion;
  cairo_save(cr);
  if (pressed) {
    // Scales about the button's centre, not the dock's origin. A frame 40 wide at x 100 has its
    // centre at 120, so its left edge moves from 100 to 101.6.
    cairo_translate(cr, midX(e.frame), midY(e.frame));
    cairo_scale(cr, 0.92, 0.92);
    cairo_translate(cr, -midX(e.frame), -midY(e.frame));
  }
  roundedRect(cr, e.frame, kButtonRadius);
  setColour(cr, faceFill(e, hovering));
  cairo_fill(cr);
  if (e.buttonKind == DockButtonKind::secondary) {
    // The half-unit inset keeps the 1-wide stroke inside the face, and the radius shrinks by the
    // same amount so both curves stay concentric.
    roundedRect(cr, insetBy(e.frame, 0.5, 0.5), kButtonRadius - 0.5);
    cairo_set_line_width(cr, 1);
    setColour(cr, white(0.08));
    cairo_stroke(cr);
  }
  const Colour ink = foreground(e);
  if (e.caption) {
    const TextStyle captionStyle{9, true, false, 0};
    const Size text = measureText(*e.caption, captionStyle);
    // Symbol, gap of 2 and caption are centred as one stack. With a glyph of 18 and text 12 high,
    // the symbol is drawn at 16, the stack is 30, and it starts 15 above the middle; the caption
    // starts 3 below it.
    const double glyph = e.glyph - 2;
    const double top = midY(e.frame) - (glyph + 2 + text.height) / 2;
    drawSymbol(cr, e.symbol, Point{midX(e.frame), top + glyph / 2}, glyph, ink);
    drawText(cr, *e.caption, captionStyle, Point{midX(e.frame) - text.width / 2, top + glyph + 2}, ink);
  } else {
    drawSymbol(cr, e.symbol, Point{midX(e.frame), midY(e.frame)}, e.glyph, ink);
  }
  cairo_restore(cr);
}

void paintGrip(cairo_t* cr, const DockElement& e, bool vertical, bool hovering) {
  setColour(cr, white(hovering ? 0.6 : 0.34));
  // Two lines of three dots across the dock's length.
  for (int line = 0; line < 2; ++line) {
    for (int dot = 0; dot < 3; ++dot) {
      // Gives -6, 0 and 6 along the line, while the two lines sit at -3 and 3 across it.
      const double along = (dot - 1) * 6.0;
      const double across = (line - 0.5) * 6.0;
      const double x = midX(e.frame) + (vertical ? along : across);
      const double y = midY(e.frame) + (vertical ? across : along);
      cairo_arc(cr, x, y, 1.5, 0, 2 * 3.14159265358979);
      cairo_fill(cr);
    }
  }
}

void paintSection(cairo_t* cr, const DockElement& e, bool vertical) {
  const Colour ink = white(0.5);
  const Size text = measureText(e.label, e.textStyle);
  const double width = e.glyph + 3 + text.width;
  // A vertical dock leaves out the top 2 units, which moves the content down by 1.
  const double top = vertical ? e.frame.y + 2 : e.frame.y;
  const double height = vertical ? e.frame.height - 2 : e.frame.height;
  const double x = midX(e.frame) - width / 2;
  drawSymbol(cr, e.symbol, Point{x + e.glyph / 2, top + height / 2}, e.glyph, ink);
  drawText(cr, e.label, e.textStyle, Point{x + e.glyph + 3, top + (height - text.height) / 2}, ink);
}

// Lays out an indicator 8 across and the time text, below it in a vertical dock and to its right
// otherwise. From the frame's start, vertical puts the indicator's centre at 8 and the text at 16;
// horizontal puts them at 10 and 20.
void paintTimer(cairo_t* cr, const DockElement& e, bool vertical, double pulse) {
  const Size text = measureText(e.text, e.textStyle);
  Point indicator;
  Point textAt;
  if (vertical) {
    const double top = e.frame.y + 4;
    indicator = Point{midX(e.frame), top + 4};
    textAt = Point{midX(e.frame) - text.width / 2, top + 8 + 4};
  } else {
    indicator = Point{e.frame.x + 6 + 4, midY(e.frame)};
    textAt = Point{e.frame.x + 6 + 8 + 6, midY(e.frame) - text.height / 2};
  }
  // When on, a steady yellow pause symbol replaces the red dot, so the pulse has no effect.
  if (e.on) {
    drawSymbol(cr, "pause.fill", indicator, 8, kSystemYellow);
  } else {
    Colour red = kSystemRed;
    red.alpha = pulse;
    setColour(cr, red);
    cairo_arc(cr, indicator.x, indicator.y, 4, 0, 2 * 3.14159265358979);
    cairo_fill(cr);
  }
  drawText(cr, e.text, e.textStyle, textAt, white(1));
}

void paintTab(cairo_t* cr, const DockElement& e, bool vertical) {
  drawSymbol(cr, e.symbol, Point{midX(e.frame), midY(e.frame)}, e.glyph, white(0.85));
  if (!e.on) return;
  const Point dot = vertical ? Point{midX(e.frame), midY(e.frame) - 16} : Point{midX(e.frame) + 14, midY(e.frame)};
  setColour(cr, kSystemRed);
  cairo_arc(cr, dot.x, dot.y, 3, 0, 2 * 3.14159265358979);
  cairo_fill(cr);
}

}  // namespace

// Index order must match the corner arguments of roundedRect: top-left, top-right, bottom-right,
// bottom-left.
std::array<double, 4> dockCorners(PanelEdge edge) {
  switch (edge) {
    case PanelEdge::left: return {0, kRadius, kRadius, 0};
    case PanelEdge::right: return {kRadius, 0, 0, kRadius};
    case PanelEdge::top: return {0, 0, kRadius, kRadius};
    case PanelEdge::bottom: return {kRadius, kRadius, 0, 0};
  }
  return {kRadius, kRadius, kRadius, kRadius};
}

void paintDock(cairo_t* cr, const DockLayout& layout, PanelEdge edge, const DockLook& look) {
  const Rect bounds{0, 0, layout.size.width, layout.size.height};
  const auto corners = dockCorners(edge);
  roundedRect(cr, bounds, corners[0], corners[1], corners[2], corners[3]);
  setColour(cr, black(0.26));
  // Keeps the path, so the sheen below fills exactly the same shape over the dark base.
  cairo_fill_preserve(cr);
  cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 0, 0, bounds.height);
  cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.01);
  cairo_set_source(cr, sheen);
  cairo_fill(cr);
  // The context holds its own reference to its source, so ours can be dropped at once.
  cairo_pattern_destroy(sheen);

  roundedRect(cr, insetBy(bounds, 0.5, 0.5), corners[0], corners[1], corners[2], corners[3]);
  cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, 0, bounds.height);
  cairo_pattern_add_color_stop_rgba(rim, 0, 1, 1, 1, 0.22);
  cairo_pattern_add_color_stop_rgba(rim, 1, 1, 1, 1, 0.07);
  cairo_set_source(cr, rim);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_pattern_destroy(rim);

  const bool vertical = isVertical(edge);
  for (const auto& e : layout.elements) {
    switch (e.kind) {
      case DockElementKind::button: paintButton(cr, e, look); break;
      case DockElementKind::grip: paintGrip(cr, e, vertical, look.hovered == &e); break;
      case DockElementKind::sectionLabel: paintSection(cr, e, vertical); break;
      case DockElementKind::divider: {
        // The line runs across the dock: 28 wide and 1 high when vertical, the reverse otherwise.
        const Rect line = vertical ? Rect{midX(e.frame) - 14, midY(e.frame) - 0.5, 28, 1}
                                   : Rect{midX(e.frame) - 0.5, midY(e.frame) - 14, 1, 28};
        cairo_rectangle(cr, line.x, line.y, line.width, line.height);
        setColour(cr, white(0.1));
        cairo_fill(cr);
        break;
      }
      case DockElementKind::timer: paintTimer(cr, e, vertical, look.pulse); break;
      case DockElementKind::tab: paintTab(cr, e, vertical); break;
    }
  }
}

}  // namespace kovane::native::panels::gtk
