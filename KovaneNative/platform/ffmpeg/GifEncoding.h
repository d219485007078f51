#pragma once

// An animated GIF written with FFmpeg in two passes over the same frames: first every frame goes
// into one palette of 256 colours made for the whole clip (palettegen), then each frame is mapped
// onto that palette with error diffusion (paletteuse) and written, looping forever. The renderer's
// 4:2:0 pictures are scaled to the GIF's size straight into its colours (BGRA, Lanczos), so the
// colours keep every pixel of detail the size allows. Each object belongs to one thread; a frame
// is mapped on its own, so several mappings may share the frames of one GIF between threads.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/MovieFrame.h"
#include "render/Images.h"

struct AVFrame;

namespace kovane::native::ffmpeg {

// The renderer's pictures as the GIF's colours at its size.
class GifColours {
 public:
  GifColours(int width, int height);
  ~GifColours();
  GifColours(const GifColours&) = delete;
  GifColours& operator=(const GifColours&) = delete;
  // Null when memory runs out.
  FramePtr convert(const render::YuvImage& picture);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class GifPalette {
 public:
  static NativeResult<std::unique_ptr<GifPalette>> open(int width, int height);
  ~GifPalette();
  GifPalette(const GifPalette&) = delete;
  GifPalette& operator=(const GifPalette&) = delete;

  // A frame of the GIF's colours (GifColours); it is not changed.
  NativeStatus add(const AVFrame* colours);
  // The palette of every frame added; add may not be called again.
  NativeResult<FramePtr> finish();

 private:
  struct State;
  explicit GifPalette(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The palette's colours for frames of the GIF's colours, each frame mapped on its own.
class GifMapping {
 public:
  static NativeResult<std::unique_ptr<GifMapping>> open(int width, int height, const AVFrame* palette);
  ~GifMapping();
  GifMapping(const GifMapping&) = delete;
  GifMapping& operator=(const GifMapping&) = delete;

  // A frame of the GIF's colours (GifColours) as palette indices (PAL8); it is not changed.
  // `index` is its place in the GIF: each mapping must see rising indices.
  NativeResult<FramePtr> map(const AVFrame* colours, std::int64_t index);

 private:
  struct State;
  explicit GifMapping(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class GifFile {
 public:
  // Writes into the file at `path`, a working file its owner publishes or deletes.
  static NativeResult<std::unique_ptr<GifFile>> create(const std::filesystem::path& path, int width, int height,
                                                       int fps);
  ~GifFile();
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;

  // Frame `index`, mapped onto the palette (GifMapping), shows at index / fps seconds.
  NativeStatus write(const AVFrame* mapped, std::int64_t index);
  NativeStatus finish();
  // Stops writing; the file is left to its owner.
  void cancel();

 private:
  struct State;
  explicit GifFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
