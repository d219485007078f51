#pragma once

// The sound of an edited composition as the writer pulls it: one source per sound track, laid
// segment by segment (retimed segments through atempo, cut or padded to their exact length) with
// the track's gain curve, and one for the music. Every source gives 48 kHz interleaved stereo
// float samples for exactly the composition's duration. Each source is pulled by one thread.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/SoundDecoding.h"
#include "render/SoundPlan.h"
#include "render/Timeline.h"

namespace kovane::native::render {

class SoundSource {
 public:
  virtual ~SoundSource() = default;
  // Up to `frames` frames into `out` (2 floats each); 0 at the end.
  virtual NativeResult<std::size_t> read(float* out, std::size_t frames) = 0;
  virtual std::int64_t totalFrames() const = 0;
};

std::unique_ptr<SoundSource> trackSound(std::shared_ptr<const Composition> composition, int track, GainCurve gain);
std::unique_ptr<SoundSource> musicSound(const MusicLayer& music, std::int64_t totalFrames);

// Sums the sources into one stream (what a writer with one sound stream does).
class SoundMix : public SoundSource {
 public:
  explicit SoundMix(std::vector<std::unique_ptr<SoundSource>> sources, std::int64_t totalFrames);
  NativeResult<std::size_t> read(float* out, std::size_t frames) override;
  std::int64_t totalFrames() const override { return total_; }
  std::size_t sourceCount() const { return sources_.size(); }

 private:
  std::vector<std::unique_ptr<SoundSource>> sources_;
  std::int64_t total_;
  std::int64_t position_ = 0;
  std::vector<float> scratch_;
};

}  // namespace kovane::native::render
