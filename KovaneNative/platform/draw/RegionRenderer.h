#pragma once

// The drawn marks of the edit (redaction boxes, arrows, outlines, highlights, text labels) as
// overlays in source pixels, drawn once per look and frame size and cached. One renderer per
// recording render; the lock guards only the cache.

#include <mutex>
#include <string>
#include <unordered_map>

#include "bridge/EditModels.h"
#include "render/Images.h"

namespace kovane::native {

class RegionRenderer {
 public:
  // The overlay of a drawn region for a frame `width` x `height`, placed in the frame (top-left
  // pixels); none for the filter kinds, outside the frame, or when it cannot be drawn.
  render::SpriteRef image(const ExportRegion& region, double width, double height);
  std::size_t cached() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, render::SpriteRef> cache_;
};

}  // namespace kovane::native
