/*
 * Turns captured pictures and sound into a movie through two queues and two threads. A picture
 * enters pictures_, is converted, moves on to queue_ and is written from there; sound enters
 * queue_ directly, and a repeat takes the pictures' path without pixels. picturesQueued_ counts
 * pictures across both queues and in the threads' hands. start opens the writer before the threads
 * that use it; finish and cancel set finished_ under lock_ and end the threads before they touch
 * the writer. A failed write is kept in failure_, which turns away later input and decides how
 * finish ends.
 */
#include "capture/VideoEncoder.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "bridge/Log.h"
#include "bridge/StopTrace.h"
#include "platform/ffmpeg/FrameConverter.h"
#include "platform/ffmpeg/MovieWriter.h"
#include "platform/ffmpeg/RegularMovie.h"
#include "render/PeakLimiter.h"

namespace kovane::native::capture {
namespace {

// The live H.264 encoder's threads: this many for each 1920x1080 at 30 fps of pixels a second
// (more for a larger screen or rate), at most one a core.
constexpr double kThreadsPer1080p30 = 4;

// 1920x1080 at 30 fps gives 4 threads and 1280x720 at 30 gives 1.78, rounded up to 2; 2560x1440 at
// 60 gives 14.2, so 15, or the number of cores if that is lower.
int encoderThreads(const VideoEncoder::Settings& s) {
  const double rate = static_cast<double>(s.width * s.height) * static_cast<double>(std::max<std::int64_t>(s.fps, 1));
  const int wanted = static_cast<int>(std::ceil(kThreadsPer1080p30 * rate / (1920.0 * 1080.0 * 30.0)));
  // hardware_concurrency may return 0 when the count is unknown; at least 1 keeps the clamp's
  // upper bound from falling below its lower one.
  static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::clamp(wanted, 1, cores);
}

// Used for the check, for opening the writer and for computing ticks, so that all three work from
// the same rate and time scale. An fps below 1 counts as 1.
ffmpeg::MovieSettings movieSettings(const VideoEncoder::Settings& s) {
  ffmpeg::MovieSettings m;
  m.path = s.url;
  m.container = s.container;
  m.codec = s.codec;
  m.width = static_cast<int>(s.width);
  m.height = static_cast<int>(s.height);
  m.fps = static_cast<int>(std::max<std::int64_t>(s.fps, 1));
  m.bitrate = s.bitrate;
  m.keyframeIntervalSeconds = s.keyframeIntervalSeconds;
  m.audioTracks = s.soundInput ? 1 : 0;
  if (s.soundInput) m.audioTrackNames.push_back("Sound");
  if (s.soundInput && s.soundMixed) m.checkDecodedPeaks = render::PeakLimiter::kCeiling;
  m.fragmented = true;
  // Every picture at the time it was taken, on a time scale that still tells the rate.
  m.frameGrid = true;
  m.ticksPerFrame = ffmpeg::kTicksPerCapturedFrame;
  // Live capture: no look-ahead and slice threads, so a picture leaves the encoder as soon as it
  // is encoded and the encoder holds a few pictures instead of dozens (measured: a fraction of the
  // memory, and less CPU, at the same bit rate). A slice a core made every picture wait for the
  // slowest of fifteen threads, and waking them took a third of the recorder's time: a few slices
  // keep up with the screen at a quarter less CPU.
  m.tune = "zerolatency";
  m.threads = encoderThreads(s);
  return m;
}

}  // namespace

NativeResult<std::unique_ptr<VideoEncoder>> VideoEncoder::create(const Settings& settings) {
  if (auto ok = ffmpeg::MovieWriter::check(movieSettings(settings)); !ok) return std::unexpected(ok.error());
  return std::unique_ptr<VideoEncoder>(new VideoEncoder(settings));
}

VideoEncoder::VideoEncoder(Settings settings) : settings_(std::move(settings)) {
  converter_ = std::make_unique<ffmpeg::FrameConverter>(pixelLayout(), static_cast<int>(settings_.width),
                                                        static_cast<int>(settings_.height),
                                                        ffmpeg::FrameConverter::SameSize::quick);
}

VideoEncoder::~VideoEncoder() {
  // Left to themselves, the jthread members would join only after lock_ and the fields below it
  // were destroyed, while the threads still use them. After a finish or cancel that ended the
  // threads this does nothing.
  stopThread(true);
}

void VideoEncoder::setOnFailure(FailureHandler handler) {
  std::lock_guard guard(lock_);
  onFailure_ = std::move(handler);
}

ffmpeg::PixelLayout VideoEncoder::pixelLayout() const {
  return settings_.codec == VideoCodec::prores422 ? ffmpeg::PixelLayout::yuv422p10 : ffmpeg::PixelLayout::yuv420p;
}

NativeStatus VideoEncoder::start() {
  auto writer = ffmpeg::MovieWriter::open(movieSettings(settings_));
  if (!writer) {
    const auto& e = writer.error();
    if (e.code == ErrorCode::encoderInitializationFailed || e.code == ErrorCode::audioInitializationFailed) {
      return std::unexpected(e);
    }
    return fail(ErrorCode::encoderInitializationFailed, "The writer could not start: " + e.message);
  }
  // Set before the threads exist, so the encoder's thread can use writer_ without the lock.
  writer_ = std::move(*writer);
  {
    std::lock_guard guard(lock_);
    started_ = true;
  }
  thread_ = std::jthread([this] { run(); });
  converterThread_ = std::jthread([this] { convert(); });
  return {};
}

bool VideoEncoder::readyForMoreMediaData() const {
  // The first test limits pictures over the whole path, including the one being encoded; the
  // second limits those not yet converted. With 2 waiting in pictures_ a new one is refused even
  // if only 3 of the 8 places are used.
  return picturesQueued_.load() < kPicturesInFlight && pictures_.hasRoom() && queue_.hasRoom();
}

std::optional<std::int64_t> VideoEncoder::placeFor(HostTime time) {
  const std::int64_t micros = (time - *sessionStart_) / 1000;
  const std::int64_t tick = ffmpeg::MovieWriter::videoTicks(movieSettings(settings_), micros);
  // Ticks are compared, not times, because two different times can fall on one tick. At 30 fps and
  // 1000 ticks a frame a tick is about 33 microseconds, so a picture 10 microseconds after the
  // last can land on the same tick and is refused.
  if (lastTick_ && tick <= *lastTick_) return std::nullopt;
  return micros;
}

bool VideoEncoder::append(ffmpeg::FramePtr frame, std::optional<HostTime> time) {
  bool taken = false;
  {
    std::lock_guard guard(lock_);
    if (!started_ || finished_ || failure_ || !time) {
      // Nothing written and nothing counted.
    } else {
      if (!sessionStart_) sessionStart_ = *time;
      const auto micros = placeFor(*time);
      if (!micros || !frame || !readyForMoreMediaData()) {
        ++counters_.framesDropped;
      } else {
        Item item;
        item.frame = std::move(frame);
        item.micros = *micros;
        // Counted before the push: once the item is in the queue, another thread may count it off,
        // and an unsigned count at 0 would wrap to a huge number and block every later picture.
        ++picturesQueued_;
        if (pictures_.tryPush(item)) {
          ++counters_.framesWritten;
          taken = true;
          took(*time, *micros);
        } else {
          --picturesQueued_;
          // A refused push leaves the frame in the item; it is taken back so that the release
          // below can return it to the pool.
          frame = std::move(item.frame);
          ++counters_.framesDropped;
        }
      }
    }
  }
  // A frame not taken goes back to the pool when it came from there, else it is let go.
  if (frame) converter_->pool().release(std::move(frame));
  return taken;
}

void VideoEncoder::took(HostTime time, std::int64_t micros) {
  lastVideo_ = time;
  lastTick_ = ffmpeg::MovieWriter::videoTicks(movieSettings(settings_), micros);
}

// A refusal is not counted as a drop, since no new picture is lost. The repeat goes through
// pictures_ rather than straight to queue_, so it cannot overtake a picture still waiting for
// conversion and show the one before it.
bool VideoEncoder::repeatLastPicture(HostTime time) {
  std::lock_guard guard(lock_);
  if (!started_ || finished_ || failure_ || !sessionStart_) return false;
  if (!readyForMoreMediaData()) return false;
  const auto micros = placeFor(time);
  if (!micros) return false;
  Item item;
  item.what = Item::Kind::repeat;
  item.micros = *micros;
  ++picturesQueued_;
  if (!pictures_.tryPush(item)) {
    --picturesQueued_;
    return false;
  }
  ++counters_.framesWritten;
  ++counters_.framesRepeated;
  took(time, *micros);
  return true;
}

void VideoEncoder::countDrops(std::uint64_t frames) {
  std::lock_guard guard(lock_);
  if (started_ && !finished_ && !failure_) counters_.framesDropped += frames;
}

void VideoEncoder::appendSound(const float* samples, int frames, std::int64_t micros) {
  if (samples == nullptr || frames <= 0) return;
  Item item;
  item.what = Item::Kind::sound;
  // Two floats a frame, left and right: 4800 frames are 9600 floats. They are copied before the
  // lock is taken, which keeps the time under it short.
  item.samples.assign(samples, samples + static_cast<std::ptrdiff_t>(frames) * 2);
  item.micros = micros;
  std::lock_guard guard(lock_);
  if (!started_ || finished_ || failure_ || !settings_.soundInput || !sessionStart_) return;
  // 48 frames are one millisecond at 48 kHz, so a lost block of 4800 frames is logged as 100 ms.
  if (!queue_.tryPush(item)) Log::encoder().error("the encoder is behind: {} ms of sound are lost", frames / 48);
}

void VideoEncoder::convert() {
  pthread_setname_np(pthread_self(), "kovane-convert");
  while (auto item = pictures_.pop()) {
    if (item->what == Item::Kind::repeat) {
      // If queue_ does not take the item, the encoder's thread will never count it off, so it is
      // done here.
      if (!queue_.push(*item)) --picturesQueued_;
      continue;
    }
    item->frame = converter_->toEncoderLayout(std::move(item->frame));
    if (!item->frame) {
      // Counted as written when it was taken; a picture that cannot be converted is a drop.
      --picturesQueued_;
      std::lock_guard guard(lock_);
      if (counters_.framesWritten > 0) --counters_.framesWritten;
      ++counters_.framesDropped;
      continue;
    }
    if (!queue_.push(*item)) {
      --picturesQueued_;
      converter_->pool().release(std::move(item->frame));
    }
  }
}

void VideoEncoder::run() {
  pthread_setname_np(pthread_self(), "kovane-encoder");
  bool failed = false;
  while (auto item = queue_.pop()) {
    const bool picture = item->what == Item::Kind::picture || item->what == Item::Kind::repeat;
    // After a failure the loop goes on taking items without writing them, so queue_ keeps emptying
    // and the count of pictures still comes down.
    if (failed) {
      if (picture) --picturesQueued_;
      continue;
    }
    // A default status is a success, so a repeat that finds no kept picture writes nothing and is
    // not a failure.
    NativeStatus written;
    std::string context = "picture";
    switch (item->what) {
      case Item::Kind::picture:
        written = writer_->writeVideo(item->frame.get(), item->micros);
        // Kept for a repeat; the one it replaces goes back to the pool.
        if (lastFrame_) converter_->pool().release(std::move(lastFrame_));
        lastFrame_ = std::move(item->frame);
        break;
      case Item::Kind::repeat:
        if (lastFrame_) written = writer_->writeVideo(lastFrame_.get(), item->micros);
        break;
      case Item::Kind::sound:
        written =
            writer_->writeAudio(0, item->samples.data(), static_cast<int>(item->samples.size() / 2), item->micros);
        break;
    }
    // Counted off only after the write, so a slow encoder makes readyForMoreMediaData refuse
    // pictures instead of letting them pile up.
    if (picture) --picturesQueued_;
    if (!picture) context = "sound";
    if (!written) {
      failed = true;
      std::optional<std::pair<ErrorCode, std::string>> recorded;
      {
        std::lock_guard guard(lock_);
        recorded = recordFailure(context, written.error().message);
      }
      report(recorded);
    }
  }
}

// Only the first failure is kept. A failed sound block, for example, gives "The writer failed
// while writing the sound: ..." with the writer's own message at the end.
std::optional<std::pair<ErrorCode, std::string>> VideoEncoder::recordFailure(const std::string& context,
                                                                             const std::string& description) {
  if (failure_) return std::nullopt;
  std::string message = "The writer failed";
  if (!context.empty()) message += " while writing the " + context;
  message += ": " + description;
  failure_ = std::make_pair(ErrorCode::recordingFailed, message);
  Log::encoder().error("Asset writer failed ({}): {}", context.empty() ? "already failed" : context, description);
  return failure_;
}

// The handler is copied under lock_ and called outside it, so it may call counters() or other
// methods that take the lock. It runs on the encoder's thread and so must not call finish or
// cancel, which join that thread.
void VideoEncoder::report(const std::optional<std::pair<ErrorCode, std::string>>& failure) {
  if (!failure) return;
  FailureHandler handler;
  {
    std::lock_guard guard(lock_);
    handler = onFailure_;
  }
  if (handler) handler(failure->first, failure->second);
}

// Does nothing once the threads are joined, so finish, cancel and the destructor can follow one
// another.
void VideoEncoder::stopThread(bool discard) {
  if (!thread_.joinable()) return;
  if (discard) {
    pictures_.discard();
    queue_.discard();
  } else {
    pictures_.close();  // the converter hands on what it has, then the encoder writes the rest
  }
  // When draining, the converter must end before queue_ is closed: until then it may still hand on
  // converted pictures, which a closed queue would not take.
  converterThread_.join();
  if (!discard) queue_.close();
  thread_.join();
}

NativeResult<double> VideoEncoder::finish(HostTime end) {
  std::optional<std::pair<ErrorCode, std::string>> failure;
  std::optional<HostTime> start;
  std::optional<HostTime> last;
  {
    std::lock_guard guard(lock_);
    // Set before the threads are stopped, so no append adds to the queues while they drain.
    finished_ = true;
    failure = failure_;
    start = sessionStart_;
    last = lastVideo_;
  }
  // The file keeps what the writer managed to write, as a regular movie where it can be.
  const auto keepWritten = [&](NativeError error) -> NativeResult<double> {
    if (auto kept = writer_->keepWritten(); !kept) {
      Log::encoder().error("what was written stays a fragmented movie: {}", kept.error().message);
    }
    return std::unexpected(std::move(error));
  };
  if (failure) {
    // The encoder's thread must be gone before keepWritten uses the writer from this one.
    stopThread(true);
    if (!writer_) return std::unexpected(NativeError(failure->first, failure->second));
    return keepWritten(NativeError(failure->first, failure->second));
  }
  if (!start || !writer_) {
    cancel();
    return fail(ErrorCode::recordingFailed, "No video frames were captured");
  }
  // Whatever is queued is written before the end.
  stopThread(false);
  stopMark("encoder drained");
  {
    std::lock_guard guard(lock_);
    // Read again because one of the items written while draining may have failed after the first
    // look.
    failure = failure_;
  }
  if (failure) return keepWritten(NativeError(failure->first, failure->second));
  // With the last picture at 10.0 s, an end of 9.9 s becomes 10.0 s, while an end of 12 s stays
  // and holds that picture for 2 s more.
  const HostTime chosen = last && end < *last ? *last : end;
  if (settings_.soundInput) {
    // The sound is padded to the chosen end first, while the writer still accepts audio. The host
    // clock counts nanoseconds, hence the division by 1000.
    if (auto padded = writer_->padAudio(0, (chosen - *start) / 1000); !padded) {
      return keepWritten(
          NativeError(ErrorCode::recordingFailed, "Finishing the recording failed: " + padded.error().message));
    }
  }
  if (auto done = writer_->finish((chosen - *start) / 1000); !done) {
    return keepWritten(
        NativeError(ErrorCode::recordingFailed, "Finishing the recording failed: " + done.error().message));
  }
  return seconds(chosen - *start);
}

void VideoEncoder::cancel() {
  {
    std::lock_guard guard(lock_);
    finished_ = true;
  }
  // The threads end first, so no write is under way when the writer is cancelled.
  stopThread(true);
  if (writer_) writer_->cancel();
}

VideoEncoder::Counters VideoEncoder::counters() const {
  std::lock_guard guard(lock_);
  return counters_;
}

std::optional<HostTime> VideoEncoder::sessionStart() const {
  std::lock_guard guard(lock_);
  return sessionStart_;
}

std::optional<HostTime> VideoEncoder::lastPictureTime() const {
  std::lock_guard guard(lock_);
  return lastVideo_;
}

}  // namespace kovane::native::capture
