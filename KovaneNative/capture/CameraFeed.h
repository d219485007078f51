#pragma once

// The pictures of a video capture device (a camera, or a capture device showing another screen):
// opened, started with a first-picture deadline, watched for going away. Pictures reach the frame
// handler on the device's own thread; the handler and the arrival facts sit under `lock`.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "NativeError.h"
#include "capture/RawPicture.h"

namespace kovane::native {

// Where a feed's pictures come from: a V4L2 capture node here; a test may give another.
class PictureStream {
 public:
  // A picture and its host time in seconds; the picture is valid during the call only.
  using FrameHandler = std::function<void(const RawPicture&, double)>;
  virtual ~PictureStream() = default;
  // Starts the pictures on the stream's own thread; false when the device does not start.
  virtual bool start(FrameHandler handler) = 0;
  // Returns once no handler runs any more.
  virtual void stop() = 0;
  virtual std::optional<std::string> lostReason() const = 0;
  virtual bool connected() const = 0;
};

class CameraFeed {
 public:
  using FrameHandler = PictureStream::FrameHandler;

  // The device whose identifier is `cameraId` (the first capture device when absent). A camera is
  // asked for 1920x1080 when full HD is preferred and 1280x720 otherwise; a screen device keeps the
  // size it sends. Fails with CameraInitializationFailed and the reason.
  static NativeResult<std::unique_ptr<CameraFeed>> open(const std::optional<std::string>& cameraId, bool preferFullHD,
                                                        bool screenDevice, bool captureAudio);
  // A feed over another stream of pictures.
  static std::unique_ptr<CameraFeed> over(std::unique_ptr<PictureStream> stream);
  ~CameraFeed();

  // Starts the pictures and waits up to `timeoutSeconds` for the first; without one the feed is
  // stopped again and the start fails.
  NativeStatus start(double timeoutSeconds);
  // Stops the pictures and drops the handler. Any thread but the device's.
  void stop();

  void setFrameHandler(FrameHandler handler);
  // Host seconds at which the latest picture arrived; none before the first.
  std::optional<double> latestHostSeconds() const;
  // Set once the device went away or its stream failed.
  std::optional<std::string> lostReason() const;
  bool connected() const;

 private:
  explicit CameraFeed(std::unique_ptr<PictureStream> stream);
  void deliver(const RawPicture& picture, double at);

  std::unique_ptr<PictureStream> stream_;
  mutable std::mutex lock_;
  std::condition_variable firstPicture_;
  FrameHandler frameHandler_;
  std::optional<double> latestHostSeconds_;
  bool running_ = false;
};

}  // namespace kovane::native
