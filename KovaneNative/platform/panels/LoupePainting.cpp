/*
 * Draws the loupe in layers: the magnified cells clipped to a rounded square, then the grid, the
 * centre mark and the border, and last a column of label pills. The number of labels goes into the
 * frame's placement, so they are made first.
 */
#include "platform/panels/LoupePainting.h"

#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {

void paintLoupe(cairo_t* cr, const LoupeSample& sample, const std::vector<std::string>& extraLabels, Point pointer,
                const Rect& bounds) {
  const auto labels = loupeLabels(sample.sample, extraLabels);
  const Rect frame = loupeFrame(static_cast<int>(labels.size()), pointer, bounds);
  const Rect square{frame.x, frame.y, kLoupeSquare, kLoupeSquare};

  cairo_save(cr);
  roundedRect(cr, square, 10);
  setColour(cr, black(1));
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  // Borrows the sample's memory without copying; Cairo only reads it here, which is why the const
  // can be cast away. The restore below drops the context's source and clip.
  SurfacePtr cells(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(sample.cells.data())), CAIRO_FORMAT_ARGB32,
      kLoupeCells, kLoupeCells, kLoupeCells * 4));
  cairo_translate(cr, square.x, square.y);
  cairo_scale(cr, kLoupeCell, kLoupeCell);
  cairo_set_source_surface(cr, cells.get(), 0, 0);
  // Keeps each magnified pixel a hard-edged block instead of blending neighbours.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);

  for (int i = 1; i < kLoupeCells; ++i) {
    const double offset = kLoupeCell * i;
    cairo_move_to(cr, square.x + offset, minY(square));
    cairo_line_to(cr, square.x + offset, maxY(square));
    cairo_move_to(cr, minX(square), square.y + offset);
    cairo_line_to(cr, maxX(square), square.y + offset);
  }
  cairo_set_line_width(cr, 0.5);
  setColour(cr, white(0.12));
  cairo_stroke(cr);

  // Seven cells of 8 points precede the middle one of 15: 7 * 8 = 56.
  const Rect centre{square.x + 56, square.y + 56, 8, 8};
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, centre.x - 1, centre.y - 1, centre.width + 2, centre.height + 2);
  setColour(cr, black(1));
  cairo_stroke(cr);
  cairo_rectangle(cr, centre.x, centre.y, centre.width, centre.height);
  setColour(cr, white(1));
  cairo_stroke(cr);

  roundedRect(cr, insetBy(square, 0.5, 0.5), 10);
  setColour(cr, white(0.7));
  cairo_stroke(cr);

  const TextStyle style{11, true, true, 0};
  for (std::size_t row = 0; row < labels.size(); ++row) {
    const Size text = measureText(labels[row], style);
    // Pills are 18 high with gaps of 4, so row 1 starts 26 below the square.
    const double top = maxY(square) + 4 + 22.0 * static_cast<double>(row);
    // The swatch moves the first row's text from 7 to 6 + 18 + 6 = 30 points in; the extra 30
    // makes room for it.
    const Rect pill{square.x, top, text.width + 14 + (row == 0 ? 30 : 0), 18};
    roundedRect(cr, pill, 6);
    setColour(cr, black(0.78));
    cairo_fill(cr);
    double textX = pill.x + 7;
    if (row == 0) {
      const Rect swatch{pill.x + 6, pill.y + 4, 18, pill.height - 8};
      roundedRect(cr, swatch, 2);
      setColour(cr, Colour{sample.sample.red / 255.0, sample.sample.green / 255.0, sample.sample.blue / 255.0, 1});
      cairo_fill_preserve(cr);
      setColour(cr, white(0.6));
      cairo_stroke(cr);
      textX = maxX(swatch) + 6;
    }
    drawText(cr, labels[row], style, Point{textX, pill.y + (18 - text.height) * 0.5}, white(1));
  }
}

}  // namespace kovane::native::panels::gtk
