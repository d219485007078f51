/*
 * Answers what the capture threads ask about time, stopping and the sound switches, with one mutex
 * around every read and write. A block's host time goes through toRecordingTime, which yields none
 * once the recording is closed to it. closeAt sets a cutoff that earlier samples still pass, while
 * finalize shuts out everything.
 */
#include "capture/SessionTiming.h"

namespace kovane::native::capture {

SessionTiming::SessionTiming(bool systemAudio, bool microphone) {
  systemAudio_.active = systemAudio;
  microphone_.active = microphone;
}

std::optional<HostTime> SessionTiming::toRecordingTime(HostTime time) const {
  std::lock_guard guard(lock_);
  // A sample taken exactly at the closing time still passes; one a nanosecond later does not.
  if (finalizing_ || (closedAt_ && time > *closedAt_)) return std::nullopt;
  const auto offset = timeline_.offset(time);
  if (!offset) return std::nullopt;
  return time - *offset;
}

bool SessionTiming::pause(HostTime now) {
  std::lock_guard guard(lock_);
  return timeline_.pause(now);
}

bool SessionTiming::resume(HostTime now) {
  std::lock_guard guard(lock_);
  return timeline_.resume(now);
}

bool SessionTiming::paused() const {
  std::lock_guard guard(lock_);
  return timeline_.paused();
}

HostTime SessionTiming::recordingTime(HostTime now) const {
  std::lock_guard guard(lock_);
  return timeline_.recordingTime(now);
}

void SessionTiming::closeAt(HostTime end) {
  std::lock_guard guard(lock_);
  closedAt_ = end;
}

std::optional<HostTime> SessionTiming::closedAt() const {
  std::lock_guard guard(lock_);
  return closedAt_;
}

HostTime SessionTiming::finalize(HostTime end) {
  std::lock_guard guard(lock_);
  finalizing_ = true;
  // Asks the timeline directly, because toRecordingTime gives none once the flag is set.
  return timeline_.recordingTime(end);
}

bool SessionTiming::finalizing() const {
  std::lock_guard guard(lock_);
  return finalizing_;
}

bool SessionTiming::claimInterruption() {
  std::lock_guard guard(lock_);
  // Test and set share one lock, so two sources stopping together cannot both get true.
  if (finalizing_ || interruptionReported_) return false;
  interruptionReported_ = true;
  return true;
}

SessionTiming::Sound SessionTiming::sound(AudioKind kind) const {
  std::lock_guard guard(lock_);
  return kind == AudioKind::microphone ? microphone_ : systemAudio_;
}

void SessionTiming::setSound(AudioKind kind, Sound sound) {
  std::lock_guard guard(lock_);
  (kind == AudioKind::microphone ? microphone_ : systemAudio_) = sound;
}

}  // namespace kovane::native::capture
