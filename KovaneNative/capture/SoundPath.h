#pragma once

// The sound of a recording on its way into the movie: every block measured (also while paused),
// moved to the recording's time and mixed into the movie's one sound track (LiveSoundMix). The mix
// is handed to the encoder as soon as every sound still coming has passed a place, and no later
// than a couple of seconds behind the clock, so a sound switched off or muted, a microphone that
// went away or a source that sends nothing leaves silence and the track keeps to the movie's time.
// Blocks that come before the movie's first picture has reached the encoder wait for it: the
// sound heard with that picture is often already on its way then.
//
// Threads: take() on the sources' threads; handOn() on the session's thread; drain() once the
// sources have stopped.

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "capture/AudioLevelMeter.h"
#include "capture/HostClock.h"
#include "capture/LiveSoundMix.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

class SessionTiming;
class VideoEncoder;

class SoundPath {
 public:
  SoundPath(const SessionTiming& timing, VideoEncoder& encoder);

  void take(const AudioBlock& block, AudioKind kind);
  // Hands on the mix as far as no block can come before any more.
  void handOn(HostTime now);
  // Hands on everything mixed; the sources have stopped.
  void drain();
  // Returns once each of these sounds has brought a block heard no later than now (the sound heard
  // with a picture taken next is on its way), or at `until`.
  void awaitHeard(const std::vector<AudioKind>& kinds, HostTime until);

  AudioLevelMeter& meter(AudioKind kind) { return kind == AudioKind::microphone ? microphoneMeter_ : systemMeter_; }
  // Whether any of the sound reached the movie.
  bool heard(AudioKind kind) const { return mix_.heard(kind); }

 private:
  struct Early {
    AudioKind kind;
    std::vector<float> samples;
    HostTime recordingTime = 0;
  };
  // Mixes the blocks that waited for the first picture. Called with lock_ held.
  void mixEarly(HostTime movieStart);

  const SessionTiming& timing_;
  VideoEncoder& encoder_;
  LiveSoundMix mix_;
  // Held while a block goes into the mix, so each sound's blocks reach it in their order, those
  // that waited first.
  std::mutex lock_;
  std::condition_variable heard_;
  std::deque<Early> early_;
  std::array<std::int64_t, 2> earlyFrames_{};  // of each sound in early_
  std::array<std::optional<HostTime>, 2> firstHeard_;  // when each sound's first block was heard
  AudioLevelMeter systemMeter_;
  AudioLevelMeter microphoneMeter_;
  // Host time at which the kind's last block arrived; 0 before the first.
  std::array<std::atomic<HostTime>, 2> lastArrival_{};
};

}  // namespace kovane::native::capture
