#pragma once

// Decoding one video stream forward for the renderer: the latest frame at or before each asked
// time, seeking only backwards or far ahead. Frames come out as 8-bit 4:2:0 planes (other formats
// are converted once) and are shared read-only between the renderer's threads.

#include <filesystem>
#include <memory>

#include "bridge/NativeError.h"
#include "render/Images.h"

struct AVFrame;

namespace kovane::native::ffmpeg {

// One decoded picture; immutable once made.
class Picture {
 public:
  explicit Picture(AVFrame* frame, double seconds);  // takes ownership
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  double seconds() const { return seconds_; }
  int width() const;
  int height() const;
  // The planes as a view; writers must draw on a copy (copyPicture).
  render::YuvImage view() const;
  const AVFrame* frame() const { return frame_; }
  AVFrame* frame() { return frame_; }

 private:
  AVFrame* frame_;
  double seconds_;
};
using PictureRef = std::shared_ptr<const Picture>;

// Whether two pictures have the same size, layout and pixels.
bool samePixels(const Picture& a, const Picture& b);

// A writable copy of a picture's planes.
std::shared_ptr<Picture> copyPicture(const Picture& picture);
// The same into `into`, reusing its planes when nothing else holds it and its size and format
// match; false when memory runs out.
bool copyPictureInto(const Picture& picture, std::shared_ptr<Picture>& into);
// The same into `into`, reusing its planes when it is writable and of the same size and format.
bool copyPictureInto(const Picture& picture, std::shared_ptr<Picture>& into);

// Owned by one decode thread at a time.
class VideoStreamDecoder {
 public:
  // `ordinal`: the n-th video stream of the file.
  static NativeResult<std::unique_ptr<VideoStreamDecoder>> open(const std::filesystem::path& path, int ordinal);
  ~VideoStreamDecoder();

  // The latest frame whose time is at or before `seconds` (the first frame when `seconds` is
  // earlier than every frame). Fails when the stream cannot be decoded.
  NativeResult<PictureRef> frameAt(double seconds);

 private:
  struct State;
  explicit VideoStreamDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
