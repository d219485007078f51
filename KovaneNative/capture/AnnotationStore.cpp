/*
 * Keeps the strokes in drawing order behind one lock, with a version that rises only when they
 * change, so equal versions from one store mean equal strokes.
 */
#include "capture/AnnotationStore.h"

namespace kovane::native {

AnnotationStore& AnnotationStore::shared() {
  static AnnotationStore* store = new AnnotationStore();
  return *store;
}

void AnnotationStore::beginStroke(ScreenPoint at, StrokeColor color, double width) {
  std::lock_guard guard(lock_);
  strokes_.push_back(Stroke{{at}, color, width});
  ++version_;
}

void AnnotationStore::addPoint(ScreenPoint point) {
  std::lock_guard guard(lock_);
  // No stroke to extend, for example after an undo of the only one; the version stays.
  if (strokes_.empty()) return;
  strokes_.back().points.push_back(point);
  ++version_;
}

void AnnotationStore::undo() {
  std::lock_guard guard(lock_);
  if (strokes_.empty()) return;
  strokes_.pop_back();
  ++version_;
}

void AnnotationStore::clear() {
  std::lock_guard guard(lock_);
  if (strokes_.empty()) return;
  strokes_.clear();
  ++version_;
}

std::pair<std::vector<AnnotationStore::Stroke>, std::int64_t> AnnotationStore::snapshot() const {
  std::lock_guard guard(lock_);
  // Copied under one lock, so the version belongs to exactly these strokes.
  return {strokes_, version_};
}

}  // namespace kovane::native
