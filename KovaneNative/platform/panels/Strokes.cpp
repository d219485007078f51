#include "platform/panels/Strokes.h"

#include <mutex>

namespace kovane::native::panels::gtk {
namespace {

std::mutex lock;
std::vector<DrawnStroke>& list() {
  static auto* held = new std::vector<DrawnStroke>();
  return *held;
}

}  // namespace

void beginStroke(Point at, const PaletteColour& colour, double width) {
  std::lock_guard guard(lock);
  list().push_back(DrawnStroke{{at}, colour, width});
}

void addStrokePoint(Point at) {
  std::lock_guard guard(lock);
  if (!list().empty()) list().back().points.push_back(at);
}

void undoStroke() {
  std::lock_guard guard(lock);
  if (!list().empty()) list().pop_back();
}

void clearStrokes() {
  std::lock_guard guard(lock);
  list().clear();
}

std::vector<DrawnStroke> strokes() {
  std::lock_guard guard(lock);
  return list();
}

}  // namespace kovane::native::panels::gtk
