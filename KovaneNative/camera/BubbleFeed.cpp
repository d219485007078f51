/*
 * Holds one camera feed for the bubble and leaves the slow opening to the worker. start() claims
 * the opening through starting_, lets release() drop the old feed, then queues open(). Each
 * release() raises generation_, so open() can tell afterwards whether the request it served still
 * stands. Feeds are swapped under the lock and stopped outside it.
 */
#include "camera/BubbleFeed.h"

#include <utility>

#include "bridge/Log.h"

namespace kovane::native {

BubbleFeed::BubbleFeed(Opener opener, Worker worker) : opener_(std::move(opener)), worker_(std::move(worker)) {}

void BubbleFeed::start(const std::optional<std::string>& cameraId) {
  {
    std::lock_guard guard(lock_);
    // With A opening, a request for B waits in pendingCameraId_; a later request for A empties it
    // again.
    if (starting_) {
      // Opened once the opening under way has ended.
      pendingCameraId_ =
          isOpenFor(startingCameraId_, cameraId) ? OpenedCamera() : OpenedCamera(std::in_place, cameraId);
      return;
    }
    if (feed_ && isOpenFor(feedCameraId_, cameraId)) return;
    starting_ = true;
    startingCameraId_.emplace(cameraId);
  }
  release();
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    // Read after release(), which raises the count itself: a number taken earlier would make
    // open() discard its own feed.
    generation = generation_;
  }
  worker_([this, cameraId, generation] { open(cameraId, generation); });
}

void BubbleFeed::open(std::optional<std::string> cameraId, std::uint64_t generation) {
  auto opened = opener_(cameraId);
  if (!opened) Log::capture().info("Camera preview unavailable: {}", opened.error().message);
  std::shared_ptr<CameraFeed> stale;
  OpenedCamera next;
  {
    std::lock_guard guard(lock_);
    if (opened && generation_ == generation) {
      stale = std::exchange(feed_, *opened);
      feedCameraId_.emplace(cameraId);
    } else if (opened) {
      stale = *opened;
    }
    starting_ = false;
    startingCameraId_.reset();
    // A release after the request cleared it: nothing is opened for a hidden bubble.
    next = std::exchange(pendingCameraId_, std::nullopt);
  }
  if (stale) stale->stop();
  // starting_ is already false here, or start() would only make the camera wait again.
  if (next) start(*next);
}

void BubbleFeed::release() {
  std::shared_ptr<CameraFeed> released;
  {
    std::lock_guard guard(lock_);
    ++generation_;
    released = std::exchange(feed_, nullptr);
    feedCameraId_.reset();
    pendingCameraId_.reset();
  }
  if (released) released->stop();
}

CameraFrameRef BubbleFeed::latestFrame() {
  std::shared_ptr<CameraFeed> feed;
  {
    std::lock_guard guard(lock_);
    feed = feed_;
  }
  return feed ? feed->latestFrame(1.0) : nullptr;
}

OpenedCamera BubbleFeed::openCamera() {
  std::lock_guard guard(lock_);
  return feedCameraId_;
}

}  // namespace kovane::native
