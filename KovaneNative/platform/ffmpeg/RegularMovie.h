#pragma once

// Copying a movie's pictures and sound, without re-encoding them, into a regular movie with its
// index up front: the rewrite of a finished fragmented recording, and the passthrough export
// (which also turns a capture cut short by a crash into a playable file).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "platform/files/WorkingFile.h"

struct AVDictionary;
struct AVFormatContext;
struct AVRational;
struct AVStream;

namespace kovane::native::ffmpeg {

struct RegularMovieCopy {
  // The video track's last picture lasts to this time, when given.
  std::optional<std::int64_t> videoEndMicros;
  // MOV or MP4; when none, the container the input already is (whatever either file is called).
  std::optional<ContainerFormat> container;
  // Failures are reported with this code (the reader's own failure to open stays IoError).
  ErrorCode failureCode = ErrorCode::recordingFailed;
  // A file whose end cannot be read (what a crash leaves after the last complete fragment) keeps
  // what came before it instead of failing, and its last picture lasts as long as its sound.
  bool keepReadablePart = false;
  // A file without pictures is refused with "The input has no video track".
  bool requireVideo = false;
  // Which pictures and sound are copied; all of them when none.
  std::function<bool(const AVStream&)> keep;
  std::function<void(double)> progress;  // fractions from 0 to 1, at most four times a second
  std::function<bool()> cancelled;       // asked between packets: Cancelled "The export was cancelled"
};

// Writes every video and audio stream of `input` into a regular movie at `output` through a working file beside it
// (files::WorkingFile). When `output` is `input` the original is replaced; otherwise a file already at `output` is
// never replaced. On failure nothing is left behind. Times that step back are made to rise (a muxer refuses them),
// and an AAC track without a single sample is kept, silent to the end of the movie, with its name.
NativeStatus copyAsRegularMovie(const std::filesystem::path& input, const std::filesystem::path& output,
                                const RegularMovieCopy& options = {});

// Hands what a muxer has written so far to the disk every 32 MB of it.
class EarlyWriteback {
 public:
  explicit EarlyWriteback(files::WorkingFile& file) : file_(file) {}
  void after(AVFormatContext& output);

 private:
  files::WorkingFile& file_;
  std::int64_t handed_ = 0;
};

// A new stream of `output` carrying `source`'s packets unchanged; null when it cannot be made.
AVStream* addCopiedStream(AVFormatContext& output, const AVStream& source);

// How many samples a copy of `stream` will hold: its index's count, or for a sound track without
// any, the silence of `durationSeconds` it will be given.
std::int64_t expectedSamples(const AVStream& stream, double durationSeconds);

// A recording counts its video time in this many ticks a frame, so every picture keeps the time it
// was taken at while the time scale still tells the rate.
inline constexpr int kTicksPerCapturedFrame = 1000;

// The frame rate a video time base stands for when it is a frame grid: 1/N (N up to 240), or a
// recording's 1/(N x kTicksPerCapturedFrame); 0 for any other time base.
int frameGridRate(AVRational timeBase);

// Keeps a video stream's frame-grid time base as its track's time scale (the muxer would
// otherwise change it), so the movie still tells the rate it was made at.
void keepFrameGrid(const AVFormatContext& output, AVDictionary** muxing);

// The header of a movie whose index goes up front: into room kept at the start for about
// `samples` samples, or, without a count (0), moved there by a second pass at the end. FFmpeg's
// error code, 0 on success; a trailer that finds the room too small fails with AVERROR(EINVAL).
int writeHeaderIndexFirst(AVFormatContext& output, std::int64_t samples = 0);

}  // namespace kovane::native::ffmpeg
