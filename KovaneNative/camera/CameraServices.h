#pragma once

// The camera list, the preview feed, the floating bubble and the blurred-background preview.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"

namespace kovane::native {

class BubbleFeed;
class CameraFeed;
struct CameraFrame;
namespace v4l2 {
struct CaptureNode;
}

// The cameras among the capture nodes: a device screen is left out, a device with several nodes is
// listed once; the first is the default.
std::vector<CameraInfo> camerasFrom(const std::vector<v4l2::CaptureNode>& nodes);
NativeResult<std::vector<CameraInfo>> enumerateCameras();
// Whether this session may open a camera (a capture node opens, or the synthetic camera is on).
bool cameraAccessGranted();

// One preview feed at a time, kept open between requests and closed after 3 s without one.
// Threads: requests on the bridge's threads, the idle check on the service's own timer thread,
// stops from the bridge and the capture engine; every field under `lock`, which callers of stop()
// hold. A feed's own lock is only ever taken inside this one.
class CameraPreviewService {
 public:
  static CameraPreviewService& shared();

  std::mutex lock;

  NativeResult<CameraPreviewFrame> frame(const CameraPreviewParams& params);
  // Closes the feed and the idle timer; `lock` held.
  void stop();
  // Whether a feed is open (`lock` held); for tests.
  bool hasFeed() const { return feed_ != nullptr; }

 private:
  CameraPreviewService();
  ~CameraPreviewService();
  NativeResult<std::shared_ptr<CameraFeed>> ensureFeed(const std::optional<std::string>& cameraId);
  void armIdleTimer();
  void idleCheck();

  struct Timer;
  std::unique_ptr<Timer> timer_;
  std::shared_ptr<CameraFeed> feed_;
  // Which camera the feed shows: none without a feed; an empty id is the default camera.
  std::optional<std::optional<std::string>> feedCameraId_;  // an OpenedCamera
  std::optional<double> lastRequest_;                       // host-clock seconds; none before the first request
};

// The floating camera bubble. update() runs on the caller's thread and posts the window work to
// the main thread; its own feed opens on a worker thread (BubbleFeed).
class CameraBubbleController {
 public:
  static CameraBubbleController& shared();
  NativeStatus update(const CameraBubbleParams& params);
  // Stops and forgets the bubble's own feed, so that a recording can open the camera.
  void releaseOwnFeed();
  // The picture the bubble shows now: the recording's camera, else its own feed's (at most 1 s
  // old); any thread.
  std::shared_ptr<const CameraFrame> currentFrame();

 private:
  CameraBubbleController() = default;
  static BubbleFeed& ownFeed();
};

// One camera-track frame with its background blurred; long work, run off the request thread.
NativeResult<CameraBlurFrameResult> cameraBlurFrame(const CameraBlurFrameParams& params);

}  // namespace kovane::native
