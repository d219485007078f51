#pragma once

// Opening a media file for the renderer's decoders: through a descriptor of a regular file (so a
// FIFO or device path cannot hang a render), with the facts the composition needs.

#include <filesystem>
#include <memory>

#include "bridge/NativeError.h"
#include "render/MediaInfo.h"

struct AVFormatContext;
struct AVStream;

namespace kovane::native::ffmpeg {

// An opened container whose streams are known. Used by one thread at a time.
class MediaInput {
 public:
  // Fails with a platform error when the path is not a readable regular file or FFmpeg cannot
  // read the container.
  static NativeResult<std::unique_ptr<MediaInput>> open(const std::filesystem::path& path);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  AVFormatContext* format() const { return format_; }
  // The container stream number of the n-th video or sound stream (attached pictures are not video).
  int videoStream(int ordinal) const;
  int soundStream(int ordinal) const;
  const render::MediaInfo& info() const { return info_; }

 private:
  MediaInput() = default;
  struct Io;
  std::unique_ptr<Io> io_;
  AVFormatContext* format_ = nullptr;
  render::MediaInfo info_;
  std::vector<int> video_;
  std::vector<int> sound_;
};

NativeResult<render::MediaInfo> probeMediaInfo(const std::filesystem::path& path);

// The rate a video stream was made at: its time base when that is a frame grid, else the base
// rate its times keep to (never below the average); 0 when unknown.
double nominalFrameRate(const AVStream* stream);

// The rotation stored with a stream (its display matrix), clockwise, as 0, 90, 180 or 270 degrees.
int clockwiseRotation(const AVStream* stream);

}  // namespace kovane::native::ffmpeg
