#include "CameraServices.h"

#include "NotBuilt.h"
#include "PathChecks.h"

namespace kovane::native {

NativeResult<std::vector<CameraInfo>> enumerateCameras() {
  return notBuilt(kCamera);
}

CameraPreviewService& CameraPreviewService::shared() {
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

NativeResult<CameraBlurFrameResult> cameraBlurFrame(const CameraBlurFrameParams& params) {
  // The camera file is checked first, as it will be once the camera is built.
  auto camera = validatedFileURL(params.cameraPath, "camera_path");
  if (!camera) return std::unexpected(camera.error());
  if (auto exists = ensureFileExists(*camera); !exists) return std::unexpected(exists.error());
  return notBuilt(kCamera);
}

}  // namespace kovane::native
