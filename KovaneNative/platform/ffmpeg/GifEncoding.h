#pragma once

// An animated GIF written with FFmpeg in two passes over the same frames: first every frame goes
// into one palette of 256 colours made for the whole clip (palettegen), then each frame is mapped
// onto that palette with error diffusion (paletteuse) and written, looping forever. Frames arrive
// as the renderer's 4:2:0 pictures at the GIF's size. One thread each.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "NativeError.h"
#include "platform/ffmpeg/MovieFrame.h"
#include "render/Images.h"

namespace kovane::native::ffmpeg {

class GifPalette {
 public:
  static NativeResult<std::unique_ptr<GifPalette>> open(int width, int height);
  ~GifPalette();
  GifPalette(const GifPalette&) = delete;
  GifPalette& operator=(const GifPalette&) = delete;

  NativeStatus add(const render::YuvImage& frame);
  // The palette of every frame added; add may not be called again.
  NativeResult<FramePtr> finish();

 private:
  struct State;
  explicit GifPalette(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class GifFile {
 public:
  // Writes into the file at `path`, a working file its owner publishes or deletes.
  static NativeResult<std::unique_ptr<GifFile>> create(const std::filesystem::path& path, int width, int height,
                                                       int fps, FramePtr palette);
  ~GifFile();
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;

  // Frame `index` shows at index / fps seconds.
  NativeStatus write(const render::YuvImage& frame, std::int64_t index);
  NativeStatus finish();
  // Stops writing; the file is left to its owner.
  void cancel();

 private:
  struct State;
  explicit GifFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
