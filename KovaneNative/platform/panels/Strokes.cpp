/*
 * Passes the panels' drawing calls to the shared AnnotationStore, converting points and colours
 * between the two sides' types; no stroke is kept here.
 */
#include "platform/panels/Strokes.h"

#include "capture/AnnotationStore.h"

namespace kovane::native::panels::gtk {

void beginStroke(Point at, const PaletteColour& colour, double width) {
  AnnotationStore::shared().beginStroke(ScreenPoint{at.x, at.y}, StrokeColor{colour.red, colour.green, colour.blue, 1},
                                        width);
}

void addStrokePoint(Point at) {
  AnnotationStore::shared().addPoint(ScreenPoint{at.x, at.y});
}

void undoStroke() {
  AnnotationStore::shared().undo();
}

void clearStrokes() {
  AnnotationStore::shared().clear();
}

std::vector<DrawnStroke> strokes() {
  std::vector<DrawnStroke> out;
  for (const auto& stroke : AnnotationStore::shared().snapshot().first) {
    // The store keeps no palette name, so it comes back empty, and the opacity, set to 1 in
    // beginStroke(), is left out.
    DrawnStroke drawn{{}, PaletteColour{"", stroke.color.red, stroke.color.green, stroke.color.blue}, stroke.width};
    for (const auto& p : stroke.points) drawn.points.push_back(Point{p.x, p.y});
    out.push_back(std::move(drawn));
  }
  return out;
}

}  // namespace kovane::native::panels::gtk
