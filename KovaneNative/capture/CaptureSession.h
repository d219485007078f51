#pragma once

// One recording of a display, a window or an area: its sources, the sample path that takes each
// picture and block of sound to the movie on the recording's timeline (pauses cut out), the
// cursor track, the metrics once a second and the ways it can stop on its own.
//
// Threads: the screen source's thread runs the picture path up to the encoder's hand-over (and
// the cursor samples), the sound server's threads run the sound path, a timer thread
// ("kovane-metrics") the metrics. The
// fields shared across them sit under `timingLock_` or `originLock_`, or belong to one thread
// as said beside them. Start and finish come from the capture service, one at a time.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "NativeError.h"
#include "ResultModels.h"
#include "ScreenCaptureService.h"
#include "capture/AudioLevelMeter.h"
#include "capture/CaptureConfiguration.h"
#include "capture/PauseTimeline.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

class VideoEncoder;
class MicrophoneEngine;
class CursorTrackWriter;

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  // How the session says that it stopped on its own; returns at once.
  using InterruptionReporter = std::function<void(ErrorCode code, const std::string& message)>;

  // The platform pieces a session is built from; the real ones unless a test gives others.
  struct Platform {
    std::function<std::unique_ptr<VideoSource>(const CaptureConfiguration&, const ResolvedCaptureTarget&)> videoSource;
    std::function<std::unique_ptr<AudioSource>()> systemAudioSource;
    std::function<std::unique_ptr<CursorShapeMonitor>()> cursorShapes;
    std::function<NativeResult<ResolvedCaptureTarget>(const CaptureSource&, bool excludeMenuBar)> resolveTarget;
    std::function<NativeResult<GlobalSpace>()> globalSpace;
  };
  static Platform realPlatform();

  // Builds the encoder and the sources; nothing runs and no file exists yet.
  static NativeResult<std::shared_ptr<CaptureSession>> make(CaptureConfiguration configuration,
                                                            Platform platform = realPlatform());
  ~CaptureSession();

  void setInterruptionReporter(InterruptionReporter reporter);

  // Resolves the target, starts the microphone, the encoder, the cursor track, the screen and
  // system sound, then the metrics. Whatever it opened is closed again when a step fails.
  NativeStatus start();
  // Stops the sources, closes the cursor track and ends the movie at the recording time of now.
  NativeResult<StopCaptureResult> finish();

  // Pause and resume on the timeline at the host clock's now; false when refused.
  bool pause();
  bool resume();
  bool paused() const;
  // Recording time since the first picture; 0 before it.
  double elapsedSeconds() const;

  const CaptureConfiguration& config() const { return config_; }

  // The sample paths, public for the sources' handlers.
  void handleScreenSample(ScreenSample& sample);
  void handleAudioSample(const AudioBlock& block, bool microphone);

 private:
  CaptureSession(CaptureConfiguration configuration, Platform platform);

  // Shifts a sample time to recording time; none while finishing or inside a pause.
  std::optional<HostTime> toRecordingTime(HostTime time) const;
  void recordCursorSample(HostTime t, const ScreenSample& sample);
  void startMicrophoneEngine();
  NativeStatus startMicrophone();
  void startCursorTrack();
  void startMetricsTimer();
  void stopMetricsTimer();
  void metricsTick();
  void sourceStopped(const SourceStop& stop);
  void microphoneLost(const std::string& message);
  void report(ErrorCode code, const std::string& message);
  void closeCursorTrack(bool removeFile);
  void noteSkippedFeatures();

  const CaptureConfiguration config_;
  const Platform platform_;
  std::unique_ptr<VideoEncoder> encoder_;
  std::unique_ptr<VideoSource> video_;
  std::unique_ptr<AudioSource> systemAudio_;
  std::unique_ptr<MicrophoneEngine> microphoneEngine_;
  std::unique_ptr<CursorTrackWriter> cursorTrack_;
  bool cursorTrackCreated_ = false;
  std::unique_ptr<CursorShapeMonitor> cursorShapes_;
  std::uint32_t cursorButtons_ = 0;  // the screen source's thread
  std::optional<GlobalSpace> space_;
  std::optional<ResolvedCaptureTarget> target_;
  AudioLevelMeter systemMeter_;
  AudioLevelMeter microphoneMeter_;

  mutable std::mutex timingLock_;  // guards the fields down to reporter_
  PauseTimeline timeline_;
  bool finalizing_ = false;
  bool interruptionReported_ = false;
  bool microphoneActive_ = false;
  bool systemAudioActive_ = false;
  bool microphoneMuted_ = false;
  bool systemAudioMuted_ = false;
  InterruptionReporter reporter_;

  mutable std::mutex originLock_;
  std::optional<HostTime> keystrokeOrigin_;  // time zero of the cursor and keystroke tracks

  struct Metrics;
  std::unique_ptr<Metrics> metrics_;  // the metrics thread
};

}  // namespace kovane::native::capture
