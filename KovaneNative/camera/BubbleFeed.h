#pragma once

// The camera bubble's own camera feed: opened in the background for the chosen camera, replaced
// when another camera is chosen, released when the bubble hides or a recording takes the camera.
// An opening that a release overtook is thrown away when it ends; a camera chosen while an
// opening is under way is opened once that one has ended. Any thread; `lock_` guards the fields
// and is never held while a feed opens or stops.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/NativeError.h"
#include "capture/CameraFeed.h"

namespace kovane::native {

class BubbleFeed {
 public:
  // Opens and starts a feed for a camera (none: the default camera); runs on the worker.
  using Opener = std::function<NativeResult<std::shared_ptr<CameraFeed>>(const std::optional<std::string>&)>;
  // Runs a job in the background, in order.
  using Worker = std::function<void(std::function<void()>)>;

  BubbleFeed(Opener opener, Worker worker);

  // Opens the camera unless its feed is open or being opened.
  void start(const std::optional<std::string>& cameraId);
  // Stops and forgets the feed; an opening under way is thrown away when it ends.
  void release();
  // The feed's newest picture when it is at most 1 s old.
  CameraFrameRef latestFrame();
  // Which camera the open feed shows: none without one; an empty id is the default camera.
  OpenedCamera openCamera();

 private:
  void open(std::optional<std::string> cameraId, std::uint64_t generation);

  const Opener opener_;
  const Worker worker_;
  std::mutex lock_;
  std::shared_ptr<CameraFeed> feed_;
  OpenedCamera feedCameraId_;
  bool starting_ = false;
  OpenedCamera startingCameraId_;
  OpenedCamera pendingCameraId_;
  std::uint64_t generation_ = 0;
};

}  // namespace kovane::native
