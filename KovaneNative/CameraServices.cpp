/*
 * Answers the camera list, the preview and the bubble with notBuilt(kCamera), whatever the
 * parameters hold; stopping the preview does nothing, so it can be called at any time.
 */
#include "CameraServices.h"

#include "NotBuilt.h"
#include "PathChecks.h"

namespace kovane::native {

NativeResult<std::vector<CameraInfo>> enumerateCameras() {
  return notBuilt(kCamera);
}

CameraPreviewService& CameraPreviewService::shared() {
  // Made on first use and never destroyed.
  static CameraPreviewService* service = new CameraPreviewService();
  return *service;
}

NativeResult<CameraPreviewFrame> CameraPreviewService::frame(const CameraPreviewParams&) {
  return notBuilt(kCamera);
}

void CameraPreviewService::stop() {}

CameraBubbleController& CameraBubbleController::shared() {
  static CameraBubbleController* controller = new CameraBubbleController();
  return *controller;
}

NativeStatus CameraBubbleController::update(const CameraBubbleParams&) {
  return notBuilt(kCamera);
}

}  // namespace kovane::native
