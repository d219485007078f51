// update_camera_bubble: the floating bubble shows the chosen camera, from a feed of its own or,
// while a recording holds the camera, from the recording's pictures.

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "CameraServices.h"
#include "CaptureService.h"
#include "Log.h"
#include "MainThread.h"
#include "capture/CameraFeed.h"
#include "platform/panels/CameraBubblePanel.h"

namespace kovane::native {
namespace {

// Feeds open here, off the bridge's and the main thread, one at a time.
asio::thread_pool& openings() {
  // One thread keeps the openings in order. The pool is never destroyed, so no static destructor
  // waits at exit for a camera that is still opening.
  static auto* pool = new asio::thread_pool(1);
  return *pool;
}

}  // namespace

CameraBubbleController& CameraBubbleController::shared() {
  // Never destroyed, so the `this` held by queued openings stays valid.
  static CameraBubbleController* controller = new CameraBubbleController();
  return *controller;
}

NativeStatus CameraBubbleController::update(const CameraBubbleParams& params) {
  if (params.visible && params.camera && cameraAccessGranted()) {
    // Copied, because the posted closure may run after `params` is gone.
    const CameraOverlaySettings settings = *params.camera;
    MainThread::post([settings] {
      panels::gtk::CameraBubblePanel::shared().show(settings,
                                                    [] { return CameraBubbleController::shared().currentFrame(); });
    });
    // While a recording holds the camera the bubble shows the recording's pictures.
    if (CaptureService::shared().isUsingCamera()) return {};
    startOwnFeed(settings.cameraId);
    return {};
  }
  // Also moves the generation on, so a feed still being opened is stopped instead of kept.
  releaseOwnFeed();
  MainThread::post([] { panels::gtk::CameraBubblePanel::shared().hide(); });
  return {};
}

void CameraBubbleController::startOwnFeed(const std::optional<std::string>& cameraId) {
  {
    std::lock_guard guard(lock_);
    if (starting_) {
      // Opened once the opening under way has ended.
      if (startingCameraId_ != cameraId) pendingCameraId_ = cameraId;
      return;
    }
    // The feed already runs on this camera; changed bubble settings alone do not reopen it.
    if (ownFeed_ && ownFeedCameraId_ == cameraId) return;
    starting_ = true;
    startingCameraId_ = cameraId;
  }
  releaseOwnFeed();
  std::uint64_t generation = 0;
  {
    // Read after the release, which raises the generation itself. An earlier value would not match
    // in openFeed and the new feed would be thrown away.
    std::lock_guard guard(lock_);
    generation = generation_;
  }
  asio::post(openings(), [this, cameraId, generation] { openFeed(cameraId, generation); });
}

void CameraBubbleController::openFeed(std::optional<std::string> cameraId, std::uint64_t generation) {
  std::shared_ptr<CameraFeed> feed;
  auto opened = CameraFeed::open(cameraId, false, false, false);
  if (opened) {
    feed = std::move(*opened);
    if (auto started = feed->start(3.0); !started) {
      Log::capture().info("Camera preview unavailable: {}", started.error().message);
      // A feed that opened but did not start is treated like one that never opened.
      feed.reset();
    }
  } else {
    Log::capture().info("Camera preview unavailable: {}", opened.error().message);
  }
  std::shared_ptr<CameraFeed> stale;
  // The outer optional tells whether a request is waiting; the inner one is its camera id, which
  // may itself be unset.
  std::optional<std::optional<std::string>> next;
  {
    std::lock_guard guard(lock_);
    // A different generation means the feed was released during the opening, so the new one is
    // stopped below.
    if (feed && generation_ == generation) {
      stale = std::exchange(ownFeed_, feed);
      ownFeedCameraId_ = cameraId;
    } else {
      stale = feed;
    }
    starting_ = false;
    startingCameraId_.reset();
    next = std::exchange(pendingCameraId_, std::nullopt);
  }
  if (stale) stale->stop();
  if (next) startOwnFeed(*next);
}

void CameraBubbleController::releaseOwnFeed() {
  std::shared_ptr<CameraFeed> released;
  {
    std::lock_guard guard(lock_);
    ++generation_;
    released = std::exchange(ownFeed_, nullptr);
    ownFeedCameraId_.reset();
    pendingCameraId_.reset();
  }
  // Stopped outside the lock, so currentFrame does not wait for the camera to close.
  if (released) released->stop();
}

CameraFrameRef CameraBubbleController::currentFrame() {
  if (auto recording = CaptureService::shared().latestCameraFrame()) return recording;
  std::shared_ptr<CameraFeed> feed;
  {
    std::lock_guard guard(lock_);
    // The copied pointer keeps the feed alive while its frame is read without the lock.
    feed = ownFeed_;
  }
  return feed ? feed->latestFrame(1.0) : nullptr;
}

}  // namespace kovane::native
