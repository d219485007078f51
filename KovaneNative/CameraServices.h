#pragma once

// The camera list, the preview feed, the floating bubble and the blurred-background preview.

#include <mutex>
#include <vector>

#include "Models.h"
#include "ResultModels.h"

namespace kovane::native {

NativeResult<std::vector<CameraInfo>> enumerateCameras();

// One preview feed at a time; the bridge holds `lock` around stop.
class CameraPreviewService {
 public:
  static CameraPreviewService& shared();

  std::mutex lock;

  NativeResult<CameraPreviewFrame> frame(const CameraPreviewParams& params);
  void stop();

 private:
  CameraPreviewService() = default;
};

// Posts the bubble's change to the main loop and returns.
class CameraBubbleController {
 public:
  static CameraBubbleController& shared();
  NativeStatus update(const CameraBubbleParams& params);

 private:
  CameraBubbleController() = default;
};

// One camera-track frame with its background blurred; long work, run off the request thread.
NativeResult<CameraBlurFrameResult> cameraBlurFrame(const CameraBlurFrameParams& params);

}  // namespace kovane::native
