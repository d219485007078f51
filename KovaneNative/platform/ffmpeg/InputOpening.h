#pragma once

// Opening a media file, for every reader of media: the file is opened once, following links and
// without blocking, the opened file checked to be a regular file, and FFmpeg reads through that
// descriptor and may open nothing by name (so a FIFO or device path, or a link to one, cannot hang
// a reader, and a name switched in between is not read). MediaInput adds the facts the composition needs.

#include <filesystem>
#include <memory>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/Handles.h"
#include "render/MediaInfo.h"

struct AVFormatContext;
struct AVStream;

namespace kovane::native::ffmpeg {

// The container of the regular file at `path`, its header read (streams not yet probed); a
// platform error naming the cause when the file cannot be opened, is not a regular file or is not
// a container FFmpeg reads.
NativeResult<InputFormatPtr> openRegularInput(const std::filesystem::path& path);

// An opened container whose streams are known. Used by one thread at a time.
class MediaInput {
 public:
  // Fails with a platform error when the path is not a readable regular file or FFmpeg cannot
  // read the container.
  static NativeResult<std::unique_ptr<MediaInput>> open(const std::filesystem::path& path);
  ~MediaInput() = default;
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  AVFormatContext* format() const { return format_.get(); }
  // The container stream number of the n-th video or sound stream (attached pictures are not video).
  int videoStream(int ordinal) const;
  int soundStream(int ordinal) const;
  const render::MediaInfo& info() const { return info_; }

 private:
  MediaInput() = default;
  InputFormatPtr format_;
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
