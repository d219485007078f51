#pragma once

// The camera's part in a screen recording: the webcam burnt into each picture (an overlay that can
// be switched on mid-recording and hidden or shown), and the camera kept as a track of its own
// beside the movie. The overlay is drawn into a copy of the picture on its way into the movie; the
// track gets the picture as it was before, and the camera's own pictures from the feed.
//
// Threads: dress() and track() run on the session's thread; the switches come from the capture
// service; the feed's handler runs on the feed's thread. `lock_` guards the overlay, which a
// switch may install while pictures pass; it is held only to copy the pointer.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "bridge/NativeError.h"
#include "bridge/ResultModels.h"
#include "capture/BgraBuffer.h"
#include "capture/CameraFeed.h"
#include "capture/CaptureConfiguration.h"
#include "capture/HostClock.h"
#include "capture/Sources.h"

namespace kovane::native {
class CameraOverlayPipeline;
}

namespace kovane::native::capture {

class CameraTrackRecorder;
class SessionTiming;

class SessionCamera {
 public:
  // Opens a camera feed: (camera id, prefer full HD, keep the device's format, capture sound).
  using FeedFactory =
      std::function<NativeResult<std::unique_ptr<CameraFeed>>(const std::optional<std::string>&, bool, bool, bool)>;

  // The overlay of the configuration's camera, its feed opened (not started), and the track pair
  // when asked for; a pair that cannot be set up is logged and left out.
  static NativeResult<std::unique_ptr<SessionCamera>> make(const CaptureConfiguration& config,
                                                           const SessionTiming& timing, FeedFactory feeds);
  ~SessionCamera();

  // Starts the overlay's feed (3 s for a first picture).
  NativeStatus startFeed();
  // Starts the pair's screen file and sends the camera's pictures to it; a pair that does not
  // start is logged and dropped.
  void startTrack();

  // Whether the pictures need dressing (an overlay exists), so a still screen is sent again.
  bool dresses() const;
  // A copy of the picture (BGRA, the recording's size) from the part's pool; none when the pool is
  // spent.
  std::shared_ptr<BgraBuffer> copy(const ScreenSample& picture);
  // The picture with the camera drawn in, as a copy; the picture itself without an overlay, or
  // when the pool is spent.
  ScreenSample dress(const ScreenSample& picture);
  // The picture before the camera, for the pair's screen file.
  void track(const ScreenSample& picture, HostTime t, std::optional<HostTime> mainStart);

  // The overlay switched on during the recording (visible when it exists already).
  NativeStatus enableOverlay(const CameraOverlaySettings& settings);
  // InvalidState "This recording was started without the webcam overlay" without one.
  NativeStatus setOverlayVisible(bool visible);
  bool hasOverlay() const;
  // The overlay's newest camera picture when it is at most 1 s old.
  CameraFrameRef latestFrame() const;

  // Stops the feed; safe to call again.
  void stopFeed();
  // Ends the pair at `end` after the movie has finished; none when it could not be completed.
  std::optional<CameraTrackResult> finishTrack(HostTime end);
  void cancelTrack();

 private:
  SessionCamera(const CaptureConfiguration& config, const SessionTiming& timing, FeedFactory feeds);
  std::shared_ptr<CameraOverlayPipeline> overlay() const;
  void sendFramesToTrack(CameraFeed& feed);

  const CaptureConfiguration& config_;
  const SessionTiming& timing_;
  const FeedFactory feeds_;
  std::unique_ptr<BgraBufferPool> pool_;
  std::unique_ptr<CameraTrackRecorder> track_;
  mutable std::mutex lock_;
  std::shared_ptr<CameraOverlayPipeline> overlay_;  // under lock_
};

}  // namespace kovane::native::capture
