#pragma once

// The writer of a recording's movie while pictures and sound arrive in real time. It decides
// what is written and what is dropped (a picture not later than the last one, or one that finds
// the encoder still busy, is a counted drop), fixes time zero at the first picture, records the
// first failure once and tells its owner, and ends the movie at a given time. Every picture keeps
// the time it was taken at: the movie's times are the capture times from time zero, counted in
// thousandths of a frame (a time scale that still tells the rate).
//
// Appends come from the capture threads and never wait. A picture goes to the converter's thread
// ("kovane-convert"), which turns a BGRA picture into the encoder's layout at the movie's size,
// then to the encoder's thread ("kovane-encoder"), which encodes and writes it through the movie
// writer; sound goes to the encoder's thread directly. Each stage works on its own picture, so a
// capture thread spends no time converting and the two stages overlap. Every field below `lock_`
// is reached only under it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "capture/BoundedQueue.h"
#include "capture/HostClock.h"
#include "capture/Sources.h"
#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::ffmpeg {
class FrameConverter;
class MovieWriter;
}  // namespace kovane::native::ffmpeg

namespace kovane::native::capture {

class VideoEncoder {
 public:
  struct Settings {
    std::filesystem::path url;
    ContainerFormat container = ContainerFormat::mp4;
    VideoCodec codec = VideoCodec::h264;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 30;
    std::optional<std::int64_t> bitrate;
    double keyframeIntervalSeconds = 2;
    // One sound track, the recording's sounds mixed (LiveSoundMix).
    bool soundInput = false;
    // Two sounds can meet in it: the writer checks what a player will decode of the mix.
    bool soundMixed = false;
  };
  struct Counters {
    std::uint64_t framesWritten = 0;
    std::uint64_t framesDropped = 0;
    // Of those written, the last picture again (repeatLastPicture): none of them new.
    std::uint64_t framesRepeated = 0;
  };
  using FailureHandler = std::function<void(ErrorCode, const std::string&)>;

  // Checks the settings; creates no file. EncoderInitializationFailed "The {codec} encoder does
  // not support {w}x{h} in a {container} container" when they cannot be written.
  static NativeResult<std::unique_ptr<VideoEncoder>> create(const Settings& settings);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  void setOnFailure(FailureHandler handler);

  // Creates the file and starts the encoder's thread; EncoderInitializationFailed "The writer
  // could not start: ..." (or the writer's own sentence).
  NativeStatus start();

  // Whether a picture appended now would be taken (the encoder is not behind).
  bool readyForMoreMediaData() const;
  // A picture stamped on the host clock: BGRA of any size (converted on the converter's thread;
  // its pixels are let go once converted), or the encoder's layout at the movie's size. True when
  // it was taken, false when it was dropped (counted) or ignored.
  bool append(ffmpeg::FramePtr frame, std::optional<HostTime> time);
  // The last picture again at `time` (a still screen, so that the movie reaches the file); counted
  // as written, and as repeated. Nothing before the first picture. False when it was not taken (the encoder is
  // behind, or the time is not after the last picture's), so that the owner tries again.
  bool repeatLastPicture(HostTime time);
  // Frame times a source skipped because it fell behind: drops like the encoder's own.
  void countDrops(std::uint64_t frames);
  // Interleaved 32-bit float stereo at 48 kHz whose first frame is `micros` from the movie's start;
  // nothing before the first picture.
  void appendSound(const float* samples, int frames, std::int64_t micros);

  // Ends the movie at `end` (not before the last picture), its sound as long as the pictures, and
  // returns its length in seconds.
  // Throws the recorded failure; RecordingFailed "No video frames were captured" (the file is
  // deleted) when no picture came; RecordingFailed "Finishing the recording failed: ...". A failed
  // movie keeps what was written whole, made regular where it can be (MovieWriter::keepWritten).
  NativeResult<double> finish(HostTime end);
  // Stops and deletes the file.
  void cancel();

  Counters counters() const;
  std::optional<HostTime> sessionStart() const;
  // Host time of the last picture taken (real or repeated); none before the first.
  std::optional<HostTime> lastPictureTime() const;
  ffmpeg::PixelLayout pixelLayout() const;
  const Settings& settings() const { return settings_; }

 private:
  struct Item {
    enum class Kind { picture, repeat, sound };
    Kind what = Kind::picture;
    ffmpeg::FramePtr frame;      // a picture
    std::vector<float> samples;  // a block of sound
    std::int64_t micros = 0;     // from the movie's start
  };

  explicit VideoEncoder(Settings settings);
  void convert();
  void run();
  // The movie time in microseconds of a picture at `time`; none when it would not come after the
  // last picture in the movie's time scale. Called with lock_ held, after sessionStart_ is set.
  std::optional<std::int64_t> placeFor(HostTime time);
  // A picture at `time` (movie time `micros`) was taken. Called with lock_ held.
  void took(HostTime time, std::int64_t micros);
  // Records the first failure; returns it when this call recorded it. Called with lock_ held.
  std::optional<std::pair<ErrorCode, std::string>> recordFailure(const std::string& context,
                                                                 const std::string& description);
  void report(const std::optional<std::pair<ErrorCode, std::string>>& failure);
  void stopThread(bool discard);

  const Settings settings_;
  std::unique_ptr<ffmpeg::MovieWriter> writer_;
  std::unique_ptr<ffmpeg::FrameConverter> converter_;  // the converter's thread; its pool any thread
  // Pictures between an append and their encoding: 8 is a quarter of a second at 30 fps, enough
  // to ride out a key frame or a fragment being written without holding more pictures than that
  // in memory.
  static constexpr std::size_t kPicturesInFlight = 8;
  // Of those, BGRA pictures waiting for the converter: each holds a whole screen picture (and its
  // grab buffer), so only a couple wait; the rest wait converted, a third of the size.
  static constexpr std::size_t kPicturesToConvert = 2;
  // Sound is small and must not be lost while pictures wait: it comes a few times a second, so
  // this is a minute of it.
  static constexpr std::size_t kItemsInFlight = 400;
  BoundedQueue<Item> pictures_{kPicturesToConvert};
  BoundedQueue<Item> queue_{kItemsInFlight};
  ffmpeg::FramePtr lastFrame_;  // the encoder's thread: the last picture written, for repeats
  std::jthread converterThread_;
  std::jthread thread_;
  std::atomic<std::size_t> picturesQueued_{0};

  mutable std::mutex lock_;
  std::optional<HostTime> sessionStart_;
  std::optional<HostTime> lastVideo_;
  std::optional<std::int64_t> lastTick_;  // the last picture's tick in the movie's time scale
  Counters counters_;
  bool started_ = false;
  bool finished_ = false;
  std::optional<std::pair<ErrorCode, std::string>> failure_;
  FailureHandler onFailure_;
};

}  // namespace kovane::native::capture
