#include "export/MovieExport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/ffmpeg/EncoderFrames.h"
#include "render/PeakLimiter.h"
#include "render/Ticks.h"

namespace kovane::native {
namespace {

constexpr std::size_t kSoundBlock = 4800;  // a tenth of a second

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

// Pulls the mixed sound and hands it to the writer up to a point of the output; a mix of two
// sounds or more, or with music, through the peak limiter.
class SoundFeed {
 public:
  SoundFeed(std::vector<std::unique_ptr<render::SoundSource>> sources, std::int64_t totalFrames, bool limit)
      : mix_(std::move(sources), totalFrames), block_(kSoundBlock * 2) {
    if (limit || mix_.sourceCount() > 1) limiter_.emplace();
  }

  std::int64_t total() const { return mix_.totalFrames(); }
  std::int64_t written() const { return written_; }

  NativeStatus writeUpTo(ffmpeg::MovieWriter& writer, std::int64_t frameLimit) {
    while (written_ < std::min(frameLimit, mix_.totalFrames())) {
      // The limiter may keep a short block to itself.
      while (ready_ == pending_.size() && !ended_) {
        if (auto pulled = pull(); !pulled) return pulled;
      }
      if (ready_ == pending_.size()) break;
      const auto available = static_cast<std::int64_t>((pending_.size() - ready_) / 2);
      const auto frames = static_cast<int>(std::min(available, frameLimit - written_));
      const std::int64_t micros = written_ * 1000000 / render::kSampleRate;
      if (auto ok = writer.writeAudio(0, pending_.data() + ready_, frames, micros); !ok) return ok;
      ready_ += static_cast<std::size_t>(frames) * 2;
      written_ += frames;
    }
    return {};
  }

 private:
  // The next block of the mix, limited when it must be; the limiter's last frames once the mix
  // has ended.
  NativeStatus pull() {
    pending_.clear();
    ready_ = 0;
    if (ended_) return {};
    auto read = mix_.read(block_.data(), kSoundBlock);
    if (!read) return std::unexpected(read.error());
    if (!limiter_) {
      pending_.assign(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(*read * 2));
    } else {
      limiter_->process(block_.data(), *read, pending_);
    }
    if (*read == 0) {
      ended_ = true;
      if (limiter_) limiter_->finish(pending_);
    }
    return {};
  }

  render::SoundMix mix_;
  std::optional<render::PeakLimiter> limiter_;
  std::vector<float> block_;
  std::vector<float> pending_;  // frames ready for the writer, from `ready_` on
  std::size_t ready_ = 0;
  bool ended_ = false;
  std::int64_t written_ = 0;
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
  std::vector<std::unique_ptr<render::SoundSource>> sounds;
  if (settings.audioTracks > 0) sounds = source.openSound();
  if (sounds.empty()) settings.audioTracks = 0;
  std::unique_ptr<render::FrameSource> frames;
  if (settings.video) {
    render::FrameSource::Options options;
    options.width = settings.width;
    options.height = settings.height;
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
      ffmpeg::FramePtr encoded = toEncoder.frameFor(*(*frame)->picture);
      if (!encoded) return abandon(NativeError(ErrorCode::exportFailed, "The export failed: out of memory"));
      const auto micros = static_cast<std::int64_t>(std::llround(time * 1e6));
      if (auto ok = writer.writeVideo(encoded.get(), micros); !ok) return abandon(ok.error());
      if (duration > 0) progress.report(time / duration);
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
