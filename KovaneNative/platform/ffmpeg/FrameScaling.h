#pragma once

// Scaling and converting the renderer's 4:2:0 frames with swscale: a rectangle of one frame into a
// rectangle of another in one pass (crop, zoom and placement together), with the source's matrix
// and range in and the destination's out; BGRA canvases into 4:2:0; frames out as PNG.
// One scaler per worker thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/VideoDecoding.h"
#include "render/Images.h"

namespace kovane::native::ffmpeg {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// A new frame of the renderer's output format: 4:2:0 BT.709 limited range, with an alpha plane
// when asked; planes are not cleared.
std::shared_ptr<Picture> allocatePicture(int width, int height, bool alpha);

// Output frames of one size: the planes of a frame go back to the pool when its last reference is
// dropped, so a long render reuses a few buffers instead of mapping fresh memory every frame.
// Shared by every worker of a render; frames may outlive the pool.
class PicturePool {
 public:
  PicturePool(int width, int height, bool alpha);
  ~PicturePool();
  PicturePool(const PicturePool&) = delete;
  PicturePool& operator=(const PicturePool&) = delete;

  // A frame as allocatePicture makes it, or null when memory runs out.
  std::shared_ptr<Picture> get();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same picture without its alpha plane (shared planes), for writers that take no alpha.
std::shared_ptr<Picture> withoutAlpha(const Picture& picture);

// An output frame over the planes of an opaque 4:2:0 picture, with none of its other properties
// (side data, picture type), for a frame that shows a decoded picture as it is. Null when memory
// runs out.
std::shared_ptr<Picture> sharedPlanes(const Picture& picture);

class FrameScaler {
 public:
  FrameScaler();
  ~FrameScaler();
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;

  // Scales `from` of the source into `to` of the destination (both whole pixels, inside their
  // frames). An alpha plane of the destination becomes opaque there unless the source has one.
  bool scale(const render::YuvImage& source, PixelRect from, const render::YuvImage& destination, PixelRect to);
  // A premultiplied ARGB canvas (Cairo's layout) into a whole 4:2:0 frame of the same size.
  bool fromArgb(const std::uint32_t* pixels, int width, int height, const render::YuvImage& destination);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The frame as the bytes of an RGB (or RGBA, with alpha) PNG file.
NativeResult<std::vector<std::uint8_t>> encodePng(const render::YuvImage& frame);

// Writes the frame as that PNG file; a file already at the path is replaced.
NativeStatus writePng(const render::YuvImage& frame, const std::filesystem::path& path);

}  // namespace kovane::native::ffmpeg
