#include "capture/SoundPath.h"

#include "capture/SessionTiming.h"
#include "capture/VideoEncoder.h"

namespace kovane::native::capture {
namespace {

// A track with no block for this long is taken for silent. Its silence goes up to a second ago:
// sound servers hand blocks over a few hundred milliseconds after they were heard, and a block
// that comes after all finds its place free (the writer fills what lies between with silence).
constexpr HostTime kQuiet = kNanosPerSecond / 2;
constexpr HostTime kSettled = kNanosPerSecond;

int slot(AudioKind kind) {
  return kind == AudioKind::microphone ? 1 : 0;
}

}  // namespace

void SoundPath::take(const AudioBlock& block, AudioKind kind) {
  // A muted sound is neither measured nor written.
  if (timing_.sound(kind).muted) return;
  // Measured before every other check: the levels move while paused too.
  meter(kind).accumulate({block.samples, static_cast<std::size_t>(block.frames) * 2});
  const auto t = timing_.toRecordingTime(block.time);
  if (!t) return;
  encoder_.appendAudio(block.samples, block.frames, *t, kind);
  lastWritten_[slot(kind)] = hostNow();
}

void SoundPath::keepInStep(HostTime now) {
  for (const auto kind : {AudioKind::systemAudio, AudioKind::microphone}) {
    const auto sound = timing_.sound(kind);
    const bool live = sound.active && !sound.muted && now - lastWritten_[slot(kind)].load() < kQuiet;
    if (live) continue;
    if (const auto upTo = timing_.toRecordingTime(now - kSettled)) encoder_.padAudio(kind, *upTo);
  }
}

}  // namespace kovane::native::capture
