// update_camera_bubble: the floating bubble shows the chosen camera, from a feed of its own or,
// while a recording holds the camera, from the recording's pictures.

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "bridge/Log.h"
#include "bridge/MainThread.h"
#include "camera/BubbleFeed.h"
#include "camera/CameraServices.h"
#include "capture/CameraFeed.h"
#include "capture/CaptureService.h"
#include "platform/panels/CameraBubblePanel.h"

namespace kovane::native {
namespace {

// Feeds open here, off the bridge's and the main thread, one at a time.
asio::thread_pool& openings() {
  static auto* pool = new asio::thread_pool(1);
  return *pool;
}

}  // namespace

CameraBubbleController& CameraBubbleController::shared() {
  static CameraBubbleController* controller = new CameraBubbleController();
  return *controller;
}

NativeStatus CameraBubbleController::update(const CameraBubbleParams& params) {
  if (params.visible && params.camera && cameraAccessGranted()) {
    const CameraOverlaySettings settings = *params.camera;
    MainThread::post([settings] {
      panels::gtk::CameraBubblePanel::shared().show(settings,
                                                    [] { return CameraBubbleController::shared().currentFrame(); });
    });
    // While a recording holds the camera the bubble shows the recording's pictures.
    if (CaptureService::shared().isUsingCamera()) return {};
    ownFeed().start(settings.cameraId);
    return {};
  }
  releaseOwnFeed();
  MainThread::post([] { panels::gtk::CameraBubblePanel::shared().hide(); });
  return {};
}

BubbleFeed& CameraBubbleController::ownFeed() {
  static auto* feed =
      new BubbleFeed([](const std::optional<std::string>& cameraId) { return openStartedFeed(cameraId, 3.0); },
                     [](std::function<void()> job) { asio::post(openings(), std::move(job)); });
  return *feed;
}

void CameraBubbleController::releaseOwnFeed() {
  ownFeed().release();
}

CameraFrameRef CameraBubbleController::currentFrame() {
  if (auto recording = CaptureService::shared().latestCameraFrame()) return recording;
  return ownFeed().latestFrame();
}

}  // namespace kovane::native
