#pragma once

// The one capture of the process: start, pause, resume, stop and status, and a recording that
// stopped on its own (its result kept for the next stop). Any thread: every operation that
// starts, changes or ends a recording holds `operationLock_` for its whole run; `lock_` guards
// the three fields below it and is held only to read or write them.

#include <memory>
#include <mutex>
#include <optional>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"

namespace kovane::native {

struct CameraFrame;
namespace capture {
class CaptureSession;
}

class CaptureService {
 public:
  static CaptureService& shared();

  NativeResult<StartCaptureResult> start(const StartCaptureParams& params);
  NativeStatus pause();
  NativeStatus resume();
  NativeResult<StopCaptureResult> stop();
  // With no session: idle, no session identifier, 0 seconds.
  CaptureStatusResult status();
  NativeResult<MicrophoneMuteResult> setMicrophoneMuted(const SetMicrophoneMutedParams& params);
  NativeResult<MicrophoneMuteResult> enableMicrophone(const EnableMicrophoneParams& params);
  NativeResult<SystemAudioResult> setSystemAudio(const SetSystemAudioParams& params);
  NativeResult<DrawingState> setDrawing(const SetDrawingParams& params);
  NativeResult<CameraOverlayVisibility> enableCameraOverlay(const EnableCameraOverlayParams& params);
  NativeResult<CameraOverlayVisibility> setCameraOverlayVisible(const SetCameraOverlayVisibleParams& params);

  // Whether a recording holds the camera or is about to open it.
  bool isUsingCamera();
  // The running recording's newest camera picture when it is at most 1 s old.
  std::shared_ptr<const CameraFrame> latestCameraFrame();

  // A session's way to say that it stopped by itself; returns at once, the finishing happens on
  // the service's own worker.
  void reportInterruption(const std::shared_ptr<capture::CaptureSession>& session, ErrorCode code,
                          const std::string& message);

 private:
  CaptureService();
  std::shared_ptr<capture::CaptureSession> currentSession();
  // Neither the preview nor the bubble may hold the camera against the recording.
  void releaseCameraForRecording();
  void handleInterruption(const std::shared_ptr<capture::CaptureSession>& session, ErrorCode code, std::string message);

  struct Worker;
  std::unique_ptr<Worker> worker_;
  std::mutex operationLock_;
  std::mutex lock_;
  std::shared_ptr<capture::CaptureSession> session_;
  std::optional<StopCaptureResult> interruptedResult_;
  bool startingWithCamera_ = false;
};

}  // namespace kovane::native
