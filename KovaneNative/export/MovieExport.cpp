#include "export/MovieExport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ffmpeg/EncoderFrames.h"
#include "platform/ffmpeg/RegularMovie.h"
#include "render/SoftLimiter.h"
#include "render/Ticks.h"

namespace kovane::native {
namespace {

constexpr std::size_t kSoundBlock = 4800;  // a tenth of a second
constexpr std::size_t kHeldAtTheEnd = 4;   // more than the encoder's B-frames reach
constexpr std::size_t kMixedAhead = 8;     // blocks mixed before the writer asks for them

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The writer's own failures, its start-up among them, read as the export's.
NativeError exportFailure(NativeError error) {
  switch (error.code) {
    case ErrorCode::recordingFailed:
    case ErrorCode::encoderInitializationFailed:
    case ErrorCode::audioInitializationFailed:
      return NativeError(ErrorCode::exportFailed, "The export failed: " + error.message);
    default: return error;
  }
}

// Mixes the sound on a thread of its own, a few blocks ahead, and hands it to the writer up to a
// point of the output; folded sound (music laid in, a project, or two sound tracks summed) through
// the soft limiter. The mix gives the same samples however it is read, so the writer is handed
// what it would have been handed mixing as it went.
class SoundFeed {
 public:
  SoundFeed(std::vector<std::unique_ptr<render::SoundSource>> sources, std::int64_t totalFrames, bool limit)
      : mix_(std::move(sources), totalFrames), limit_(limit), block_(kSoundBlock * 2) {
    if (mix_.totalFrames() > 0) mixer_ = std::jthread([this] { mixAhead(); });
  }
  ~SoundFeed() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
  }
  SoundFeed(const SoundFeed&) = delete;
  SoundFeed& operator=(const SoundFeed&) = delete;

  std::int64_t total() const { return mix_.totalFrames(); }
  std::int64_t written() const { return written_; }

  NativeStatus writeUpTo(ffmpeg::MovieWriter& writer, std::int64_t frameLimit) {
    while (written_ < std::min(frameLimit, mix_.totalFrames())) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kSoundBlock, frameLimit - written_));
      auto read = take(block_.data(), want);
      if (!read) return std::unexpected(read.error());
      if (*read == 0) break;
      const std::int64_t micros = written_ * 1000000 / render::kSampleRate;
      if (auto ok = writer.writeAudio(0, block_.data(), static_cast<int>(*read), micros); !ok) return ok;
      written_ += static_cast<std::int64_t>(*read);
    }
    return {};
  }

 private:
  void mixAhead() {
    while (true) {
      std::vector<float> block(kSoundBlock * 2);
      auto read = mix_.read(block.data(), kSoundBlock);
      if (read && limit_) render::softLimit(block.data(), *read * 2);
      std::unique_lock guard(lock_);
      if (!read) {
        error_ = read.error();
      } else if (*read == 0) {
        ended_ = true;
      } else {
        block.resize(*read * 2);
        mixed_.push_back(std::move(block));
      }
      changed_.notify_all();
      if (error_ || ended_) return;
      changed_.wait(guard, [&] { return stopping_ || mixed_.size() < kMixedAhead; });
      if (stopping_) return;
    }
  }

  // Up to `frames` of the mixed sound in order; fewer only at its end.
  NativeResult<std::size_t> take(float* out, std::size_t frames) {
    std::unique_lock guard(lock_);
    std::size_t done = 0;
    while (done < frames) {
      changed_.wait(guard, [&] { return !mixed_.empty() || ended_ || error_; });
      if (mixed_.empty()) {
        if (error_) return std::unexpected(*error_);
        break;
      }
      const std::vector<float>& front = mixed_.front();
      const std::size_t n = std::min(frames - done, front.size() / 2 - taken_);
      std::copy_n(front.begin() + static_cast<std::ptrdiff_t>(taken_ * 2), n * 2, out + done * 2);
      done += n;
      taken_ += n;
      if (taken_ * 2 == front.size()) {
        mixed_.pop_front();
        taken_ = 0;
        changed_.notify_all();
      }
    }
    return done;
  }

  render::SoundMix mix_;
  bool limit_;
  std::vector<float> block_;
  std::int64_t written_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<float>> mixed_;  // blocks of interleaved stereo
  std::size_t taken_ = 0;                 // frames of the front block already handed on
  bool ended_ = false;
  bool stopping_ = false;
  std::optional<NativeError> error_;
  std::jthread mixer_;  // last: stopped and joined before the rest goes
};

}  // namespace

void ProgressReporter::report(double fraction, bool now) {
  if (!std::isfinite(fraction)) return;
  const double p = std::clamp(fraction, 0.0, 0.99);
  const double at = steadySeconds();
  if (p <= last_ || (!now && lastAt_ >= 0 && at - lastAt_ < 0.25)) return;
  last_ = p;
  lastAt_ = at;
  job_.emitProgress(p);
}

NativeStatus writeMovie(ExportJob& job, const render::ExportSource& source, ffmpeg::MovieSettings settings,
                        bool limit) {
  settings.path = job.workingPath();
  settings.existingFile = true;
  settings.soundAside = true;
  std::vector<std::unique_ptr<render::SoundSource>> sounds;
  if (settings.audioTracks > 0) sounds = source.openSound();
  if (sounds.empty()) settings.audioTracks = 0;
  // Folded sound is limited, and its encoder checks what a player will decode of it. Two sound
  // tracks are folded too: the output has one.
  limit = limit || sounds.size() > 1;
  if (limit) settings.checkDecodedPeaks = render::kSoftLimitBound;
  // Pictures shown as recorded are written once each, at the time the recording shows them and
  // for as long as they stand, as the recording itself has them: a frame that only holds the
  // picture before it is not encoded again, and a picture between two frames of the rate gets a
  // frame of its own, on a track timed as finely as a recording's. Key frames stay the encoder's,
  // by count: one forced by the clock may have B-frames shown before it, which a copy that starts
  // there could not show.
  const bool onlyNewPictures = settings.video && !source.drawsOnPictures();
  std::unique_ptr<render::FrameSource> frames;
  if (settings.video) {
    render::FrameSource::Options options;
    options.width = settings.width;
    options.height = settings.height;
    options.markRepeats = onlyNewPictures;
    if (onlyNewPictures) {
      auto recorded = source.recordedPictureTimes();
      if (!recorded) {
        return std::unexpected(
            NativeError(ErrorCode::ioError, "The input could not be read: " + recorded.error().message));
      }
      options.clock = render::FrameClock::gridWith(source.frameRate(), source.durationTicks(), *recorded);
      settings.ticksPerFrame = ffmpeg::kTicksPerCapturedFrame;
    }
    frames = source.frames(std::move(options));
    if (!frames) return std::unexpected(NativeError(ErrorCode::exportFailed, "The input has no video track"));
  }
  auto opened = ffmpeg::MovieWriter::open(settings);
  if (!opened) return std::unexpected(exportFailure(opened.error()));
  ffmpeg::MovieWriter& writer = **opened;
  auto abandon = [&](NativeError error) -> NativeStatus {
    job.detach();
    writer.cancel();
    return std::unexpected(exportFailure(std::move(error)));
  };
  if (frames && !job.attach([source = frames.get()] { source->cancel(); })) return abandon(cancelledError());

  const double duration = source.durationSeconds();
  const std::int64_t soundFrames = source.durationTicks() * render::kSamplesPerTick;
  SoundFeed sound(std::move(sounds), settings.audioTracks > 0 ? soundFrames : 0, limit);
  ProgressReporter progress(job);
  if (frames) {
    ffmpeg::EncoderFrames toEncoder(writer.videoLayout());
    const auto writePicture = [&](const render::RenderedFrame& frame) -> NativeStatus {
      ffmpeg::FramePtr encoded = toEncoder.frameFor(*frame.picture);
      if (!encoded) return std::unexpected(NativeError(ErrorCode::exportFailed, "The export failed: out of memory"));
      return writer.writeVideo(encoded.get(), static_cast<std::int64_t>(std::llround(frame.time * 1e6)));
    };
    // The last frames that only held the picture before them: written after all when nothing
    // follows, so that the picture lasts to the end, and a few of them, as the encoder's B-frames
    // put each picture's decoding a few pictures early: the track lasts until its last decoding.
    std::deque<render::RenderedFrame> held;
    for (;;) {
      auto frame = frames->next();
      if (job.cancelled()) return abandon(cancelledError());
      if (!frame) return abandon(frame.error());
      if (!*frame) break;
      const double time = (*frame)->time;
      // Sound runs a tenth of a second ahead of the pictures, as players read them.
      const auto soundLimit =
          static_cast<std::int64_t>(time * render::kSampleRate) + static_cast<std::int64_t>(kSoundBlock);
      if (auto ok = sound.writeUpTo(writer, soundLimit); !ok) return abandon(ok.error());
      if ((*frame)->repeat) {
        held.push_back(std::move(**frame));
        if (held.size() > kHeldAtTheEnd) held.pop_front();
      } else {
        held.clear();
        if (auto ok = writePicture(**frame); !ok) return abandon(ok.error());
      }
      if (duration > 0) progress.report(time / duration);
    }
    for (const auto& last : held) {
      if (auto ok = writePicture(last); !ok) return abandon(ok.error());
    }
  } else {
    while (sound.written() < sound.total()) {
      if (job.cancelled()) return abandon(cancelledError());
      const std::int64_t before = sound.written();
      if (auto ok = sound.writeUpTo(writer, before + render::kSampleRate); !ok) return abandon(ok.error());
      if (sound.written() == before) break;
      progress.report(static_cast<double>(sound.written()) / std::max<std::int64_t>(sound.total(), 1));
    }
  }
  if (auto ok = sound.writeUpTo(writer, sound.total()); !ok) return abandon(ok.error());
  job.detach();
  if (job.cancelled()) return abandon(cancelledError());
  if (auto ok = writer.finish(static_cast<std::int64_t>(std::llround(duration * 1e6))); !ok) {
    writer.cancel();
    return std::unexpected(exportFailure(ok.error()));
  }
  return {};
}

}  // namespace kovane::native
