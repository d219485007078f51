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
// The most sound of each kind kept while the first picture is on its way; what is older has no
// place in the movie anyway.
constexpr std::int64_t kEarlyFrames = 2 * LiveSoundMix::kRate;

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
    : timing_(timing),
      encoder_(encoder),
      mix_(
          [this](const float* samples, int frames, std::int64_t place) {
            encoder_.appendSound(samples, frames, place * 1'000'000 / LiveSoundMix::kRate);
          },
          timing.sound(AudioKind::systemAudio).active && timing.sound(AudioKind::microphone).active
              ? LiveSoundMix::Began::withBothSounds
              : LiveSoundMix::Began::withOneSound) {}

void SoundPath::take(const AudioBlock& block, AudioKind kind) {
  // A muted sound is neither measured nor written.
  if (timing_.sound(kind).muted) return;
  // Measured before every other check: the levels move while paused too.
  meter(kind).accumulate({block.samples, static_cast<std::size_t>(block.frames) * 2});
  const auto t = timing_.toRecordingTime(block.time);
  if (!t) return;
  // A block heard across the end of the recording keeps only what came before it.
  int frames = block.frames;
  if (const auto end = timing_.closedAt()) {
    frames =
        static_cast<int>(std::min<std::int64_t>(frames, (*end - block.time) * LiveSoundMix::kRate / kNanosPerSecond));
  }
  if (frames <= 0) return;
  std::lock_guard guard(lock_);
  lastArrival_[slot(kind)] = hostNow();
  if (!firstHeard_[slot(kind)]) {
    firstHeard_[slot(kind)] = *t;
    heard_.notify_all();
  }
  const auto start = encoder_.sessionStart();
  if (!start) {
    // Kept until the first picture fixes the movie's start; the part before it is then cut off.
    early_.push_back({kind, {block.samples, block.samples + static_cast<std::ptrdiff_t>(frames) * 2}, *t});
    auto& kept = earlyFrames_[slot(kind)];
    kept += frames;
    for (auto it = early_.begin(); kept > kEarlyFrames && it != early_.end();) {
      if (it->kind != kind) {
        ++it;
        continue;
      }
      kept -= static_cast<std::int64_t>(it->samples.size() / 2);
      it = early_.erase(it);
    }
    return;
  }
  mixEarly(*start);
  mix_.add(kind, block.samples, frames, placeOf(*t, *start));
}

void SoundPath::mixEarly(HostTime movieStart) {
  for (const auto& block : early_) {
    mix_.add(block.kind, block.samples.data(), static_cast<int>(block.samples.size() / 2),
             placeOf(block.recordingTime, movieStart));
  }
  early_.clear();
  earlyFrames_ = {};
}

void SoundPath::handOn(HostTime now) {
  const auto start = encoder_.sessionStart();
  if (!start) return;
  {
    std::lock_guard guard(lock_);
    mixEarly(*start);
  }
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

void SoundPath::awaitHeard(const std::vector<AudioKind>& kinds, HostTime until) {
  std::unique_lock guard(lock_);
  while (true) {
    const HostTime now = hostNow();
    if (now >= until) return;
    // The next moment worth looking again: a block whose sound is still ahead of now (a monitor
    // hands its sound over before it is heard), else the deadline or a new block.
    HostTime next = until;
    bool all = true;
    for (const auto kind : kinds) {
      const auto first = firstHeard_[slot(kind)];
      if (first && *first <= now) continue;
      all = false;
      if (first) next = std::min(next, *first);
    }
    if (all) return;
    heard_.wait_for(guard, std::chrono::nanoseconds(next - now));
  }
}

void SoundPath::drain() {
  if (const auto start = encoder_.sessionStart()) {
    std::lock_guard guard(lock_);
    mixEarly(*start);
  }
  std::int64_t end = mix_.handedOn();
  for (const auto kind : {AudioKind::systemAudio, AudioKind::microphone}) {
    if (const auto reached = mix_.reached(kind)) end = std::max(end, *reached);
  }
  mix_.handOn(end);
  mix_.finish();
}

}  // namespace kovane::native::capture
