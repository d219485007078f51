#pragma once

// What every thread of a recording asks about time and the sound switches, under one lock: the
// pause timeline, whether the recording is finishing, whether it has reported stopping on its
// own, and for each sound whether it is recorded and whether it is muted. Any thread; the lock
// is held only inside these calls, never while calling out.

#include <mutex>
#include <optional>

#include "capture/HostClock.h"
#include "capture/PauseTimeline.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

class SessionTiming {
 public:
  struct Sound {
    bool active = false;  // recorded
    bool muted = false;   // its samples dropped for now
  };

  SessionTiming(bool systemAudio, bool microphone);

  // A host time on the recording's timeline: none while finishing or inside a pause.
  std::optional<HostTime> toRecordingTime(HostTime time) const;
  // False when refused (already paused; not paused).
  bool pause(HostTime now);
  bool resume(HostTime now);
  bool paused() const;
  // The host time with the pauses before it taken out.
  HostTime recordingTime(HostTime now) const;

  // Nothing taken after `end` is recorded any more (what was taken before it still comes in): the
  // movie ends where the stop was asked, its sound no later than its pictures.
  void closeAt(HostTime end);
  std::optional<HostTime> closedAt() const;
  // From now on nothing is recorded and nothing reported; returns the recording time of `end`.
  HostTime finalize(HostTime end);
  bool finalizing() const;
  // Whether this is the recording's first report of stopping on its own (none once finishing).
  bool claimInterruption();

  Sound sound(AudioKind kind) const;
  void setSound(AudioKind kind, Sound sound);

 private:
  mutable std::mutex lock_;
  PauseTimeline timeline_;
  bool finalizing_ = false;
  std::optional<HostTime> closedAt_;
  bool interruptionReported_ = false;
  Sound systemAudio_;
  Sound microphone_;
};

}  // namespace kovane::native::capture
