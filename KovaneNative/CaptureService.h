#pragma once

// The one capture session of the process and its live switches. Any thread; the session's own
// queues do the work.

#include "Models.h"
#include "ResultModels.h"

namespace kovane::native {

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

 private:
  CaptureService() = default;
};

}  // namespace kovane::native
