/*
 * Stands in for the capture session in a build without screen capture. Each call that would start,
 * stop or change a recording answers notBuilt(kScreenCapture) without looking at its parameters,
 * and no state is kept between calls.
 */
#include "CaptureService.h"

#include "NotBuilt.h"

namespace kovane::native {

CaptureService& CaptureService::shared() {
  // Made on first use and never destroyed, so threads still running at exit can call it.
  static CaptureService* service = new CaptureService();
  return *service;
}

NativeResult<StartCaptureResult> CaptureService::start(const StartCaptureParams&) {
  return notBuilt(kScreenCapture);
}
NativeStatus CaptureService::pause() {
  return notBuilt(kScreenCapture);
}
NativeStatus CaptureService::resume() {
  return notBuilt(kScreenCapture);
}
NativeResult<StopCaptureResult> CaptureService::stop() {
  return notBuilt(kScreenCapture);
}

CaptureStatusResult CaptureService::status() {
  // An ordinary answer, not an error: a host that polls the status sees an idle session with no
  // identifier.
  return CaptureStatusResult{CaptureState::idle, std::nullopt, 0};
}

NativeResult<MicrophoneMuteResult> CaptureService::setMicrophoneMuted(const SetMicrophoneMutedParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<MicrophoneMuteResult> CaptureService::enableMicrophone(const EnableMicrophoneParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<SystemAudioResult> CaptureService::setSystemAudio(const SetSystemAudioParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<DrawingState> CaptureService::setDrawing(const SetDrawingParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<CameraOverlayVisibility> CaptureService::enableCameraOverlay(const EnableCameraOverlayParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<CameraOverlayVisibility> CaptureService::setCameraOverlayVisible(const SetCameraOverlayVisibleParams&) {
  return notBuilt(kScreenCapture);
}

}  // namespace kovane::native
