#pragma once

// The recorded pointer redrawn on source frames: the desktop theme's pointer for the recorded
// shape (or a drawn arrow), a white outlined arrow, or a translucent dot; sized, faded when idle
// and trailed when fast. One renderer per recording render; frames are drawn from several threads
// and the lock guards only the image cache.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/EditModels.h"
#include "render/CursorPath.h"
#include "render/Images.h"

namespace kovane::native {

class CursorRenderer {
 public:
  // A pointer picture: premultiplied ARGB rows, the hotspot in its pixels (top-left origin) and
  // its nominal height in points.
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    double hotX = 0;
    double hotY = 0;
    double nominalHeight = 0;
  };

  // Draws the pointer at output time t onto the frame in place.
  void render(const render::CursorPath& path, const ExportCursor& style, const render::YuvImage& frame, double t);

  // The picture for a recorded shape name (through the shape table), the outlined arrow, the dot.
  std::shared_ptr<const Image> systemImage(std::string_view shape);
  std::shared_ptr<const Image> outlineImage();
  std::shared_ptr<const Image> dotImage();
  std::size_t cachedShapes() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, std::shared_ptr<const Image>> cache_;
  std::shared_ptr<const Image> dot_;
};

}  // namespace kovane::native
