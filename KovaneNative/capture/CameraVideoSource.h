#pragma once

// The source of a recording of the camera alone or of a video capture device showing another
// screen: the feed's pictures rendered to the recording's size (the camera filling the frame, a
// device's screen fitted whole with black bars) and handed on as the recording's pictures. The
// session asks it once a second whether the camera stalled or the device went away.
//
// Threads: pictures are rendered and handed on on the feed's thread; stalled() and
// latestFrame() from the session's thread and others; the feed takes its own lock.

#include <memory>

#include "capture/CameraFeed.h"
#include "capture/CaptureConfiguration.h"
#include "capture/Sources.h"

namespace kovane::native {
class CameraFrameRenderer;
}

namespace kovane::native::capture {

class CameraVideoSource final : public VideoSource {
 public:
  using FeedFactory =
      std::function<NativeResult<std::unique_ptr<CameraFeed>>(const std::optional<std::string>&, bool, bool, bool)>;
  // Opens the camera (full HD preferred) or the device (its own format, its sound asked for when
  // the recording records system sound) and the renderer; nothing starts yet.
  static NativeResult<std::unique_ptr<CameraVideoSource>> make(const CaptureConfiguration& config,
                                                               const FeedFactory& feeds);
  ~CameraVideoSource() override;

  // Starts the feed (3 s for a first picture); its failure is the recording's.
  NativeStatus start(SampleHandler onSample, StopHandler onStop) override;
  void stop() override;

  // The camera: no picture for 3 s. The device: lost, or unplugged and silent for 10 s.
  bool stalled() const;
  CameraFrameRef latestFrame() const { return feed_->latestFrame(1.0); }

 private:
  CameraVideoSource(bool device, std::unique_ptr<CameraFeed> feed, std::unique_ptr<CameraFrameRenderer> renderer);

  const bool device_;
  std::unique_ptr<CameraFeed> feed_;
  std::unique_ptr<CameraFrameRenderer> renderer_;
};

}  // namespace kovane::native::capture
