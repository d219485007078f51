#pragma once

// The sounds of a recording (system sound and the microphone) mixed into the movie's one sound
// track while they are recorded, so that the finish has nothing left to mix. Each block is added at
// its own place on the movie's sample clock (48 kHz from the first picture), and the mix is handed
// on in order once every sound that is still coming has passed a place. The mix goes through the
// peak limiter so that it never clips: a recording of both sounds from its first frame (their
// streams, opened as it starts, begin some milliseconds apart, and the first must not pass alone at
// full scale until the other comes in), one that began with one sound from the first frame where a
// second one switched on plays with it. From there on, a block of one sound that comes late or is
// lost does not let the other through at full scale in the middle of a mix; before, the one sound
// passes unchanged. The limiter looks a few milliseconds ahead, so the sink is that far behind what
// was handed on until finish().
//
// Threads: add() from the sources' threads, handOn() from the session's thread and at the end;
// one lock, held while the sink runs so that the mix reaches it in order.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/Sources.h"
#include "render/PeakLimiter.h"

namespace kovane::native::capture {

class LiveSoundMix {
 public:
  static constexpr int kRate = 48000;
  // Receives the mix block by block, each where the previous one ended: interleaved stereo, the
  // first frame's place counted in frames from the movie's start.
  using Sink = std::function<void(const float* samples, int frames, std::int64_t place)>;
  // The sounds the recording began with.
  enum class Began { withOneSound, withBothSounds };

  // `capacityFrames`: how far the newest sound may run ahead of what was handed on; a block that
  // would go further first hands on the oldest mix.
  explicit LiveSoundMix(Sink sink, Began began = Began::withOneSound, std::int64_t capacityFrames = 8 * kRate);

  // A block of one sound (interleaved stereo) whose first frame belongs at `place`. A sound's
  // blocks keep in a row: one that starts within 20 ms of where the last ended follows it directly
  // (the clocks jitter), one that starts later leaves silence before it, one that starts earlier
  // loses its overlap. Whatever falls before what was handed on is lost.
  void add(AudioKind kind, const float* samples, int frames, std::int64_t place);
  // Hands on the mix up to `place` (silence where nothing was added).
  void handOn(std::int64_t place);
  // The sounds have ended: the sink gets all that was handed on.
  void finish();

  // Where a sound's blocks reach; none before its first.
  std::optional<std::int64_t> reached(AudioKind kind) const;
  // Whether any block of the sound was mixed in.
  bool heard(AudioKind kind) const;
  std::int64_t handedOn() const;

 private:
  void handOnLocked(std::int64_t place);
  void give();

  const Sink sink_;
  const std::int64_t capacity_;
  mutable std::mutex lock_;
  std::vector<float> samples_;         // ring of the mix not yet handed on, by place modulo the capacity
  std::vector<std::uint8_t> voices_;   // per frame: one bit for each sound that is not digital silence there
  std::vector<float> mixed_;           // what goes to the limiter
  std::vector<std::uint8_t> limited_;  // per frame of it: whether the limiter holds its ceiling there
  bool mixing_;                        // both sounds recorded, or two have met: every frame from here on is limited
  render::PeakLimiter limiter_;
  std::vector<float> out_;  // what goes to the sink
  std::int64_t handed_ = 0;
  std::int64_t given_ = 0;  // frames the sink has had
  std::array<std::optional<std::int64_t>, 2> next_;
  std::array<bool, 2> heard_{false, false};
};

}  // namespace kovane::native::capture
