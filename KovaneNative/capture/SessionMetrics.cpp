#include "capture/SessionMetrics.h"

#include "bridge/EventEmitter.h"
#include "bridge/EventModels.h"
#include "bridge/PathChecks.h"
#include "capture/CaptureConfiguration.h"
#include "capture/SessionTiming.h"
#include "capture/SoundPath.h"
#include "capture/VideoEncoder.h"

namespace kovane::native::capture {

SessionMetrics::SessionMetrics(const CaptureConfiguration& config, const SessionTiming& timing,
                               const VideoEncoder& encoder, SoundPath& sound, std::function<double()> elapsedSeconds)
    : config_(config),
      timing_(timing),
      encoder_(encoder),
      sound_(sound),
      elapsedSeconds_(std::move(elapsedSeconds)),
      lastHost_(hostNow()) {}

void SessionMetrics::tick() {
  const HostTime now = hostNow();
  const auto counters = encoder_.counters();
  // The rate of the pictures the screen gave: a still screen's picture written again to keep the
  // file up to date is no new one.
  const std::uint64_t given =
      counters.framesWritten >= counters.framesRepeated ? counters.framesWritten - counters.framesRepeated : 0;
  const std::uint64_t fresh = given >= lastFrames_ ? given - lastFrames_ : 0;
  const double dt = seconds(now - lastHost_);
  lastHost_ = now;
  lastFrames_ = given;
  CaptureMetricsEvent event;
  event.sessionId = config_.sessionId;
  event.elapsedSeconds = elapsedSeconds_();
  event.framesWritten = counters.framesWritten;
  event.framesDropped = counters.framesDropped;
  event.fps = framesPerSecond(fresh, dt);
  event.bytesWritten = fileSize(config_.outputURL);
  // A sound that is not recorded has no level; a muted one reads as silence.
  if (timing_.sound(AudioKind::microphone).active) {
    event.microphoneLevelDb = sound_.meter(AudioKind::microphone).takeLevel();
  }
  if (timing_.sound(AudioKind::systemAudio).active) {
    event.systemAudioLevelDb = sound_.meter(AudioKind::systemAudio).takeLevel();
  }
  EventEmitter::shared().emit(event);
}

}  // namespace kovane::native::capture
