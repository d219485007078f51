#pragma once

// Where a picture lands in a recording's frame when their sizes differ (a window that changes
// size, a display whose mode changes): scaled to fit with its aspect kept, centred, on even pixels
// so 4:2:0 chroma lines up; the rest is black bars. The one rule for every picture of a recording,
// drawn with effects or not. A picture with an odd side is cut to the even size below it before it
// is fitted (its last column or row goes; evenBelow), as the recording's own size is rounded down:
// an odd area or window then fills the movie pixel for pixel instead of being scaled into it.

#include <algorithm>

namespace kovane::native::capture {

struct PictureFit {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool fills(int frameWidth, int frameHeight) const { return width == frameWidth && height == frameHeight; }
};

// The side a picture is cut to before it is fitted: even, unless it is a single pixel.
inline int evenBelow(int side) {
  return side >= 2 ? side & ~1 : side;
}

inline PictureFit fitPicture(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return {0, 0, frameWidth, frameHeight};
  const double scale =
      std::min(static_cast<double>(frameWidth) / pictureWidth, static_cast<double>(frameHeight) / pictureHeight);
  PictureFit fit;
  fit.width = std::clamp(static_cast<int>(pictureWidth * scale + 0.5) & ~1, std::min(2, frameWidth), frameWidth);
  fit.height = std::clamp(static_cast<int>(pictureHeight * scale + 0.5) & ~1, std::min(2, frameHeight), frameHeight);
  fit.left = ((frameWidth - fit.width) / 2) & ~1;
  fit.top = ((frameHeight - fit.height) / 2) & ~1;
  return fit;
}

}  // namespace kovane::native::capture
