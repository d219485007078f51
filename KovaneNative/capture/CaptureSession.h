#pragma once

// One recording of a display, a window or an area: built from its checked configuration, started
// in a fixed order, and stopped by one routine (stopAll) that every ending goes through (a stop, a
// start that fails half-way, the session going away). The parts:
//   - the sources: the screen (its own thread), system sound and the microphone (the sound
//     server's threads), the keys (the keystroke monitor's thread);
//   - the session's thread (SessionExecutor), which owns the pictures on their way into the movie
//     (PicturePath), the cursor track (CursorSampler), the keystroke track's lines, the metrics and
//     the silence that keeps quiet sound tracks in step (SoundPath);
//   - the shared facts of time and the sound switches (SessionTiming), and the movie's writer
//     (VideoEncoder), which take their own locks.
// Every handler a part installs runs on a thread that stopAll() joins before anything it uses is
// released, so no late call reaches a released object. Start, the live switches and finish come
// from the capture service, one at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/NativeError.h"
#include "bridge/ResultModels.h"
#include "capture/CameraFeed.h"
#include "capture/CaptureConfiguration.h"
#include "capture/KeystrokeMonitor.h"
#include "capture/ScreenCaptureService.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

class CursorSampler;
class MicrophoneEngine;
class CameraVideoSource;
class PicturePath;
class SessionCamera;
class SessionExecutor;
class SessionKeystrokes;
class SessionMetrics;
class SessionTiming;
class SoundPath;
class VideoEncoder;

class CaptureSession {
 public:
  // How the session says that it stopped on its own; returns at once.
  using InterruptionReporter = std::function<void(ErrorCode code, const std::string& message)>;

  // The platform pieces a session is built from; the real ones unless a test gives others.
  struct Platform {
    std::function<std::unique_ptr<VideoSource>(const CaptureConfiguration&, const ResolvedCaptureTarget&)> videoSource;
    std::function<std::unique_ptr<AudioSource>()> systemAudioSource;
    // The sound of the video capture device a device recording records; none when the device has
    // no sound of its own.
    std::function<std::unique_ptr<AudioSource>(const std::string& deviceId)> deviceSound;
    // The microphone's recorder for a source name ("" the default input); pinned keeps it to it.
    std::function<std::unique_ptr<AudioSource>(const std::string& source, bool pinned)> microphoneSource;
    // The pointer for the cursor track; none leaves the track without lines.
    std::function<std::unique_ptr<PointerProbe>()> pointerProbe;
    std::function<NativeResult<ResolvedCaptureTarget>(const CaptureSource&, bool excludeMenuBar)> resolveTarget;
    std::function<NativeResult<GlobalSpace>()> globalSpace;
    // The pointer for the effects; none when unknown.
    std::function<std::optional<PointerReading>()> pointer;
    // The desktop's keyboard for the keystroke monitor.
    KeySourceFactory keySource;
    // Opens a camera: (camera id, prefer full HD, keep the device's format, capture sound).
    std::function<NativeResult<std::unique_ptr<CameraFeed>>(const std::optional<std::string>&, bool, bool, bool)>
        cameraFeed;
  };
  static Platform realPlatform();

  // Builds the encoder and opens the camera (the source of a camera or device recording, or the
  // webcam over the screen); nothing runs and no file exists yet.
  static NativeResult<std::shared_ptr<CaptureSession>> make(CaptureConfiguration configuration,
                                                            Platform platform = realPlatform());
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Set before start().
  void setInterruptionReporter(InterruptionReporter reporter);

  // Resolves the target, starts the microphone, the encoder, the side tracks and the effects, the
  // system sound and the screen, then the session's timers. Whatever it opened is closed again
  // when a step fails.
  NativeStatus start();
  // Stops everything and ends the movie at the recording time of now.
  NativeResult<StopCaptureResult> finish();

  // Pause and resume on the timeline at the host clock's now; false when refused.
  bool pause();
  bool resume();
  bool paused() const;
  // Recording time since the first picture; 0 before it.
  double elapsedSeconds() const;

  // The live switches. InvalidState "This recording was started without the microphone".
  NativeStatus setMicrophoneMuted(bool muted);
  // Unmutes a recorded microphone, or starts the engine with this input.
  NativeStatus enableMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing);
  // SystemAudioUnavailable "System audio couldn't be switched on during this recording: ...".
  NativeStatus setSystemAudio(bool enabled);
  // Makes an effects compositor with every effect off when there is none, so drawn strokes are
  // burnt in.
  NativeStatus setDrawing(bool active);
  // The webcam switched on (or shown) during the recording, and shown or hidden.
  NativeStatus enableCameraOverlay(const CameraOverlaySettings& settings);
  NativeStatus setCameraOverlayVisible(bool visible);
  // Whether the recording holds a camera.
  bool usesCamera() const;
  // The recording's newest camera picture when it is at most 1 s old.
  CameraFrameRef latestCameraFrame() const;
  // The display that holds the capture (a window's: where most of it lies); none before start.
  std::optional<std::uint32_t> captureDisplayId() const;

  const CaptureConfiguration& config() const { return config_; }

 private:
  CaptureSession(CaptureConfiguration configuration, Platform platform);

  NativeStatus startMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing);
  void startCursorTrack();
  void startEffects();
  NativeStatus makeCompositor(const RecordingEffectsSettings& settings, std::shared_ptr<KeystrokeMonitor> labels);
  void startTimers();
  // Waits, at most until `until`, for the running sounds to bring the sound heard now.
  void awaitSound(HostTime until);
  // A recording of the camera alone or of a device: the microphone, the movie and the source.
  NativeStatus startCameraOrDeviceSource();
  // The sound of a device recording's device, when it has one; without, its picture only.
  void startDeviceSound();
  // Starts a source of the system sound (or of a device's) into the recording and keeps it; a
  // source that does not start is stopped again. Its stopping on its own interrupts the recording
  // unless `onStop` says otherwise.
  NativeStatus startSystemSound(std::unique_ptr<AudioSource> source, AudioSource::StopHandler onStop = {});
  // Once a second: a camera that stopped delivering, or a device that went away.
  void watchCamera();
  // The one stop routine: the sources, the session's thread, the keys, the sounds, in that order;
  // each part's threads joined. Safe to call again.
  void stopAll();
  // A source ended on its own: the recording's interruption, once.
  void sourceStopped(bool screen, const SourceStop& stop);
  void report(ErrorCode code, const std::string& message);

  const CaptureConfiguration config_;
  const Platform platform_;
  std::unique_ptr<SessionTiming> timing_;
  std::unique_ptr<VideoEncoder> encoder_;
  std::unique_ptr<SessionExecutor> executor_;
  std::unique_ptr<PicturePath> pictures_;
  std::unique_ptr<SessionCamera> camera_;
  std::unique_ptr<SoundPath> sound_;
  std::unique_ptr<SessionMetrics> metrics_;
  std::unique_ptr<CursorSampler> cursor_;  // touched on the session's thread once started
  std::unique_ptr<SessionKeystrokes> keys_;
  std::unique_ptr<VideoSource> video_;
  CameraVideoSource* cameraSource_ = nullptr;  // video_, for a camera or device recording
  std::unique_ptr<AudioSource> systemAudio_;
  std::unique_ptr<MicrophoneEngine> microphone_;
  std::optional<GlobalSpace> space_;
  std::optional<ResolvedCaptureTarget> target_;

  std::mutex reporterLock_;
  InterruptionReporter reporter_;
};

}  // namespace kovane::native::capture
