#pragma once

// Reading media files with FFmpeg: the facts a probe reports, and one upright video frame as RGB.

#include <filesystem>
#include <string>

#include "bridge/NativeError.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native::ffmpeg {

struct MediaFacts {
  // 0 when unknown, negative or not finite; a movie cut short lasts as long as the samples it holds
  double durationSeconds = 0;
  bool hasVideo = false;
  int width = 0;  // the first video stream as displayed (its rotation applied)
  int height = 0;
  double fps = 0;
  std::string codec = "none";
  bool hasAudio = false;
  bool playable = false;  // a decoder exists for every audio and video stream, and there is one
};

// IoError "The media file could not be read: <reason>" when the container cannot be opened.
NativeResult<MediaFacts> probeMediaFile(const std::filesystem::path& path);

// The length probeMediaFile reports, read from the container's header alone when that header is
// whole (a finished recording's is), so that no packet is read, and checked against the file's
// size; the same failure.
NativeResult<double> probeMediaDuration(const std::filesystem::path& path);

// The codec name for a stored four-character code: the common ones by name, other printable ones
// as their four characters, the rest as "0x%08x". The code is read first byte first.
std::string codecNameForTag(std::uint32_t tag);

// The frame nearest `seconds` (within a quarter second when the file allows), made upright and
// scaled down to fit maxWidth × maxHeight (never enlarged). The time is clamped to the video.
// IoError "The video could not be read: <reason>" or "A frame could not be extracted: <reason>".
// The picture asked for lies up to a key-frame interval after the key frame it is decoded from:
// four frame threads decode those pictures in about half the time one does (measured on 1080p
// recordings, on a busy machine too), and any number of them gives the same picture.
inline constexpr int kSingleFrameThreads = 4;
NativeResult<image::RgbImage> extractFrame(const std::filesystem::path& path, double seconds, int maxWidth,
                                           int maxHeight, int threads = kSingleFrameThreads);

// The picture scaled to exactly width × height.
NativeResult<image::RgbImage> scaleRgb(const image::RgbImage& source, int width, int height);

}  // namespace kovane::native::ffmpeg
