#pragma once

// The sound of a recording on its way into the movie: every block measured (also while paused),
// moved to the recording's time and handed to the encoder; and each track kept to the movie's
// time while nothing reaches it (a sound switched off or muted, a microphone that went away, a
// source that sends nothing), with silence up to a second ago, so that every track lasts as long
// as the pictures and sound that comes after a gap is in step.
//
// Threads: take() on the sources' threads; keepInStep() on the session's thread.

#include <atomic>

#include "capture/AudioLevelMeter.h"
#include "capture/HostClock.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

class SessionTiming;
class VideoEncoder;

class SoundPath {
 public:
  SoundPath(const SessionTiming& timing, VideoEncoder& encoder) : timing_(timing), encoder_(encoder) {}

  void take(const AudioBlock& block, AudioKind kind);
  // Silence for every track that has heard nothing lately, up to a moment no block of it can
  // come before any more.
  void keepInStep(HostTime now);

  AudioLevelMeter& meter(AudioKind kind) { return kind == AudioKind::microphone ? microphoneMeter_ : systemMeter_; }

 private:
  const SessionTiming& timing_;
  VideoEncoder& encoder_;
  AudioLevelMeter systemMeter_;
  AudioLevelMeter microphoneMeter_;
  // Host time at which the kind's last block was written; 0 before the first.
  std::atomic<HostTime> lastWritten_[2] = {0, 0};
};

}  // namespace kovane::native::capture
