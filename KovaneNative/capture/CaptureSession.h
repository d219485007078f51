#pragma once

// One recording of a display, a window or an area: its sources, the sample path that takes each
// picture and block of sound to the movie on the recording's timeline (pauses cut out), the
// cursor track, the metrics once a second and the ways it can stop on its own.
//
// Threads: the screen source's thread runs the picture path up to the encoder's hand-over (and
// the cursor samples), the repeater ("kovane-repeat") sends a still screen's last picture again
// while effects are drawn, both one at a time under `videoLock_`; the sound server's threads run the sound path, the
// keystroke monitor's thread writes the keystroke track, a timer thread ("kovane-metrics") the
// metrics. The fields shared across them sit under `timingLock_`, `overlayLock_` or
// `originLock_`, or belong to one lock or thread as said beside them. Start, the live switches
// and finish come from the capture service, one at a time.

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
#include "capture/KeystrokeMonitor.h"
#include "capture/PauseTimeline.h"
#include "capture/ScreenRepeatClock.h"
#include "capture/Sources.h"

namespace kovane::native {
class EffectsCompositor;
class KeystrokeTrackWriter;
struct BgraBuffer;
}  // namespace kovane::native

namespace kovane::native::capture {

class VideoEncoder;
class MicrophoneEngine;
class CursorTrackWriter;
class Ticker;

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
    // The pointer, for the effects and a repeated picture's cursor sample; none when unknown.
    std::function<std::optional<PointerReading>()> pointer;
    // The desktop's keyboard for the keystroke monitor.
    KeySourceFactory keySource;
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

  // The live switches. InvalidState "This recording was started without the microphone".
  NativeStatus setMicrophoneMuted(bool muted);
  // Unmutes a running microphone, or starts the engine with this input.
  NativeStatus enableMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing);
  // SystemAudioUnavailable "System audio couldn't be switched on during this recording: ..."
  NativeStatus setSystemAudio(bool enabled);
  // Makes an effects compositor with every effect off when there is none, so drawn strokes are
  // burnt in, and starts the repeater.
  NativeStatus setDrawing(bool active);
  // The display that holds the capture (a window's: where its centre lies); none before start.
  std::optional<std::uint32_t> captureDisplayId() const;

  const CaptureConfiguration& config() const { return config_; }

  // The sample paths, public for the sources' handlers.
  void handleScreenSample(ScreenSample& sample);
  void handleAudioSample(const AudioBlock& block, bool microphone);
  // A key label from the keystroke monitor at a host time in seconds, for the keystroke track.
  void handleKeystroke(std::int64_t id, const std::string& label, double hostSeconds);

 private:
  CaptureSession(CaptureConfiguration configuration, Platform platform);

  // Shifts a sample time to recording time; none while finishing or inside a pause.
  std::optional<HostTime> toRecordingTime(HostTime time) const;
  void recordCursorSample(HostTime t, const ScreenSample& sample);
  // Hands a final picture to the encoder at t and writes its cursor sample; `videoLock_` held.
  void deliverPicture(const ScreenSample& picture, HostTime t, HostTime now);
  void keepLastScreen(const ScreenSample& sample);  // `videoLock_` held
  void repeatLastFrame();
  void startEffects();
  void startKeystrokes();
  NativeStatus makeCompositor(const RecordingEffectsSettings& settings, std::shared_ptr<KeystrokeMonitor> labels);
  void startFrameRepeater();
  std::shared_ptr<EffectsCompositor> effects() const;
  std::function<std::optional<Rect>()> captureFrameReader();
  void stopKeystrokes();
  void closeKeystrokeTrack(bool removeFile);
  void startMicrophoneEngine();
  NativeStatus startMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing);
  void startCursorTrack();
  void startMetricsTimer();
  void stopMetricsTimer();
  void metricsTick();
  void sourceStopped(const SourceStop& stop);
  void microphoneLost(const std::string& message);
  void report(ErrorCode code, const std::string& message);
  void closeCursorTrack(bool removeFile);

  const CaptureConfiguration config_;
  const Platform platform_;
  std::unique_ptr<VideoEncoder> encoder_;
  std::unique_ptr<VideoSource> video_;
  std::unique_ptr<AudioSource> systemAudio_;
  std::unique_ptr<MicrophoneEngine> microphoneEngine_;
  std::unique_ptr<CursorTrackWriter> cursorTrack_;
  bool cursorTrackCreated_ = false;
  std::unique_ptr<CursorShapeMonitor> cursorShapes_;
  std::uint32_t cursorButtons_ = 0;  // the picture path (`videoLock_`)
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

  mutable std::mutex overlayLock_;
  std::shared_ptr<EffectsCompositor> effects_;  // recording effects and drawn strokes

  // The picture path, shared by the screen source's thread and the repeater.
  std::mutex videoLock_;
  std::optional<PixelArea> captureArea_;    // where the last picture was on the screen
  std::shared_ptr<BgraBuffer> lastScreen_;  // the last picture as captured, before effects
  ScreenSample lastSample_;                 // its place and size (its pixels are lastScreen_'s)
  ScreenRepeatClock repeatClock_;
  std::unique_ptr<Ticker> repeater_;  // started once, under the service's operation lock

  std::shared_ptr<KeystrokeMonitor> keystrokeMonitor_;
  std::unique_ptr<KeystrokeTrackWriter> keystrokeTrack_;  // written under its own lock

  struct Metrics;
  std::unique_ptr<Metrics> metrics_;  // the metrics thread
};

}  // namespace kovane::native::capture
