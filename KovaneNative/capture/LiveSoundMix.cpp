#include "capture/LiveSoundMix.h"

#include <algorithm>
#include <bit>

namespace kovane::native::capture {
namespace {

// Blocks this close to where a sound's last one ended follow it directly: the times sound servers
// give blocks jitter by a few milliseconds, and a click every block would be worse than 20 ms of
// drift.
constexpr std::int64_t kSlack = LiveSoundMix::kRate / 50;

std::size_t slot(AudioKind kind) {
  return kind == AudioKind::microphone ? 1 : 0;
}

}  // namespace

LiveSoundMix::LiveSoundMix(Sink sink, Began began, std::int64_t capacityFrames)
    : sink_(std::move(sink)),
      capacity_(std::max<std::int64_t>(capacityFrames, kRate / 10)),
      samples_(static_cast<std::size_t>(capacity_) * 2, 0.0f),
      voices_(static_cast<std::size_t>(capacity_), 0),
      mixing_(began == Began::withBothSounds) {}

void LiveSoundMix::add(AudioKind kind, const float* samples, int frames, std::int64_t place) {
  if (samples == nullptr || frames <= 0) return;
  std::lock_guard guard(lock_);
  auto& next = next_[slot(kind)];
  std::int64_t origin = place;  // where the block's first frame goes
  std::int64_t first = place;   // the first frame kept
  if (next) {
    const std::int64_t drift = place - *next;
    if (drift >= -kSlack && drift <= kSlack) {
      origin = first = *next;
    } else if (drift < -kSlack) {
      first = *next;  // the overlap with the sound's last block is lost
    }
  }
  const std::int64_t end = origin + frames;
  next = std::max(end, next.value_or(end));
  // Room for the block: the oldest mix goes first.
  if (end - handed_ > capacity_) handOnLocked(end - capacity_);
  // What lies before the mix already handed on is lost.
  first = std::max(first, handed_);
  if (first >= end) return;
  bool sounding = false;
  for (std::int64_t p = first; p < end; ++p) {
    const auto* in = samples + (p - origin) * 2;
    sounding = sounding || in[0] != 0.0f || in[1] != 0.0f;
  }
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << slot(kind));
  for (std::int64_t p = first; p < end; ++p) {
    const auto i = static_cast<std::size_t>(p % capacity_);
    const auto* in = samples + (p - origin) * 2;
    samples_[i * 2] += in[0];
    samples_[i * 2 + 1] += in[1];
    if (sounding) voices_[i] |= bit;
  }
  heard_[slot(kind)] = true;
}

void LiveSoundMix::handOn(std::int64_t place) {
  std::lock_guard guard(lock_);
  handOnLocked(place);
}

void LiveSoundMix::handOnLocked(std::int64_t place) {
  if (place <= handed_) return;
  // A long stretch goes in pieces no larger than the ring, each read before it is cleared.
  while (handed_ < place) {
    const std::int64_t frames = std::min(place - handed_, capacity_);
    mixed_.resize(static_cast<std::size_t>(frames) * 2);
    limited_.resize(static_cast<std::size_t>(frames));
    for (std::int64_t k = 0; k < frames; ++k) {
      const auto i = static_cast<std::size_t>((handed_ + k) % capacity_);
      mixed_[static_cast<std::size_t>(k) * 2] = samples_[i * 2];
      mixed_[static_cast<std::size_t>(k) * 2 + 1] = samples_[i * 2 + 1];
      mixing_ = mixing_ || std::popcount(voices_[i]) > 1;
      limited_[static_cast<std::size_t>(k)] = mixing_ ? 1 : 0;
      samples_[i * 2] = samples_[i * 2 + 1] = 0.0f;
      voices_[i] = 0;
    }
    out_.clear();
    limiter_.process(mixed_.data(), static_cast<std::size_t>(frames), out_, limited_.data());
    handed_ += frames;
    give();
  }
}

void LiveSoundMix::finish() {
  std::lock_guard guard(lock_);
  out_.clear();
  limiter_.finish(out_);
  give();
}

void LiveSoundMix::give() {
  const auto frames = static_cast<std::int64_t>(out_.size() / 2);
  if (frames == 0) return;
  if (sink_) sink_(out_.data(), static_cast<int>(frames), given_);
  given_ += frames;
}

std::optional<std::int64_t> LiveSoundMix::reached(AudioKind kind) const {
  std::lock_guard guard(lock_);
  return next_[slot(kind)];
}

bool LiveSoundMix::heard(AudioKind kind) const {
  std::lock_guard guard(lock_);
  return heard_[slot(kind)];
}

std::int64_t LiveSoundMix::handedOn() const {
  std::lock_guard guard(lock_);
  return handed_;
}

}  // namespace kovane::native::capture
