#include "capture/SoundPath.h"

#include <algorithm>

#include "capture/SessionTiming.h"
#include "capture/VideoEncoder.h"

namespace kovane::native::capture {
namespace {

// A sound with no block for this long is not waited for: it is off, muted, gone or sends nothing.
constexpr HostTime kQuiet = kNanosPerSecond / 2;
// Nor is any sound waited for beyond this: sound servers hand blocks over some hundreds of
// milliseconds after they were heard, a loaded machine later still, and a block that comes after
// its place was handed on loses what lies before.
constexpr HostTime kSettled = 2 * kNanosPerSecond;

std::size_t slot(AudioKind kind) {
  return kind == AudioKind::microphone ? 1 : 0;
}

// Frames of the movie's sample clock from its first picture to a recording time.
std::int64_t placeOf(HostTime recordingTime, HostTime movieStart) {
  const HostTime since = recordingTime - movieStart;
  const std::int64_t scaled = since * LiveSoundMix::kRate;
  return (scaled >= 0 ? scaled + kNanosPerSecond / 2 : scaled - kNanosPerSecond / 2) / kNanosPerSecond;
}

}  // namespace

SoundPath::SoundPath(const SessionTiming& timing, VideoEncoder& encoder)
    : timing_(timing), encoder_(encoder), mix_([this](const float* samples, int frames, std::int64_t place) {
        encoder_.appendSound(samples, frames, place * 1'000'000 / LiveSoundMix::kRate);
      }) {}

void SoundPath::take(const AudioBlock& block, AudioKind kind) {
  // A muted sound is neither measured nor written.
  if (timing_.sound(kind).muted) return;
  // Measured before every other check: the levels move while paused too.
  meter(kind).accumulate({block.samples, static_cast<std::size_t>(block.frames) * 2});
  const auto t = timing_.toRecordingTime(block.time);
  if (!t) return;
  // Sound before the movie's first picture has no place in it.
  const auto start = encoder_.sessionStart();
  if (!start) return;
  mix_.add(kind, block.samples, block.frames, placeOf(*t, *start));
  lastArrival_[slot(kind)] = hostNow();
}

void SoundPath::handOn(HostTime now) {
  const auto start = encoder_.sessionStart();
  if (!start) return;
  std::optional<std::int64_t> upTo;
  if (const auto settled = timing_.toRecordingTime(now - kSettled)) upTo = placeOf(*settled, *start);
  // As far as every sound still coming has reached.
  std::optional<std::int64_t> coming;
  for (const auto kind : {AudioKind::systemAudio, AudioKind::microphone}) {
    const auto sound = timing_.sound(kind);
    const auto reached = mix_.reached(kind);
    if (!sound.active || sound.muted || !reached || now - lastArrival_[slot(kind)].load() >= kQuiet) continue;
    coming = std::min(coming.value_or(*reached), *reached);
  }
  if (coming) upTo = std::max(upTo.value_or(*coming), *coming);
  if (upTo) mix_.handOn(*upTo);
}

void SoundPath::drain() {
  std::int64_t end = mix_.handedOn();
  for (const auto kind : {AudioKind::systemAudio, AudioKind::microphone}) {
    if (const auto reached = mix_.reached(kind)) end = std::max(end, *reached);
  }
  mix_.handOn(end);
  mix_.finish();
}

}  // namespace kovane::native::capture
