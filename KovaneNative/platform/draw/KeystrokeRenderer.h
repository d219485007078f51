#pragma once

// Key labels drawn as white text on dark rounded plates, stacked upwards from near the bottom of
// a rectangle and centred in it. One renderer per export render or per recording; frames may be
// drawn from several threads at once, and the lock guards only the plate cache.

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/SharedModels.h"
#include "render/Images.h"
#include "render/VisibleLabel.h"

namespace kovane::native {

class KeystrokeRenderer {
 public:
  // One plate for a rectangle `height` pixels high, placed at (0, 0). A plate wider than
  // `maxWidth` keeps only its central `maxWidth` pixels (x then says how far in they start).
  // None when it cannot be drawn.
  render::SpriteRef labelImage(const std::string& text, double height, double maxWidth);

  struct Placed {
    render::SpriteRef plate;
    int x = 0;  // top-left frame pixels
    int y = 0;
    double opacity = 1;
  };
  // Where the plates of the visible labels go in a frame `frameHeight` pixels high; `rect` is in
  // frame pixels measured from the bottom edge. The newest label sits lowest.
  std::vector<Placed> layout(const std::vector<render::VisibleLabel>& labels, const Rect& rect, int frameHeight);

  // Draws the labels over an opaque BGRA frame.
  void render(const std::vector<render::VisibleLabel>& labels, const render::BgraImage& frame, const Rect& rect);

  std::size_t cachedPlates() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, render::SpriteRef> cache_;
};

}  // namespace kovane::native
