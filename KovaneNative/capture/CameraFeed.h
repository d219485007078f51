#pragma once

// One opened camera (or a capture device showing another screen): started with a first-picture
// deadline, keeping its newest picture with the moment it arrived, handing every picture to an
// optional handler, and remembering why it was lost. The only way the native layer opens a camera.
//
// Threads: pictures arrive on the stream's own thread; `lock_` guards the newest picture, the
// handler and the running flag, and is never held while the handler runs (a handler that was just
// cleared may still get one picture that was already on its way). Start, waits and stop run on the
// caller's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/NativeError.h"
#include "capture/RawPicture.h"

namespace kovane::native {

// Where a feed's pictures come from: a V4L2 capture node, the synthetic camera, or a test's stream.
class PictureStream {
 public:
  // A picture and its capture time on the host clock in seconds; the picture is valid during the
  // call only.
  using FrameHandler = std::function<void(const RawPicture&, double)>;
  virtual ~PictureStream() = default;
  // Starts the pictures on the stream's own thread; false when the device does not start.
  virtual bool start(FrameHandler handler) = 0;
  // Returns once no handler runs any more.
  virtual void stop() = 0;
  // "disconnected" or "session error <n>", the first cause only.
  virtual std::optional<std::string> lostReason() const = 0;
  virtual bool connected() const = 0;
};

// A picture kept after its delivery, in the device's own format.
struct CameraFrame {
  RawPictureFormat format = RawPictureFormat::bgrx;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bytes;
  double arrivedAt = 0;        // host-clock seconds
  std::uint64_t sequence = 0;  // counts the feed's pictures from 1

  RawPicture view() const { return {format, bytes.data(), bytes.size(), width, height, stride}; }
};
using CameraFrameRef = std::shared_ptr<const CameraFrame>;

// A copy of a delivered picture that outlives the delivery (no arrival time or sequence yet).
std::shared_ptr<CameraFrame> keptCopy(const RawPicture& picture);

// Host-clock seconds now: the clock every freshness test compares against.
double hostClockSeconds();

class CameraFeed {
 public:
  using FrameHandler = PictureStream::FrameHandler;

  // The camera whose identifier is `cameraId` (the first capture device when absent). Unless
  // `keepDeviceFormat`, the camera is asked for 1920x1080 when full HD is preferred and 1280x720
  // otherwise, and sends the size nearest to it. Nothing starts yet. CameraInitializationFailed
  // with the reason. A capture node carries no sound (a device's sound is a sound card of its own,
  // which the recording opens itself), so `captureAudio` asks for nothing here.
  static NativeResult<std::unique_ptr<CameraFeed>> open(const std::optional<std::string>& cameraId, bool preferFullHD,
                                                        bool keepDeviceFormat, bool captureAudio);
  // A feed over another stream of pictures.
  static std::unique_ptr<CameraFeed> over(std::unique_ptr<PictureStream> stream);
  ~CameraFeed();

  // Starts the pictures and waits up to `timeoutSeconds` for a fresh one; without one the feed is
  // stopped again. CameraInitializationFailed "The camera did not start" or "The camera started
  // but is not delivering video".
  NativeStatus start(double timeoutSeconds);
  // A picture at most 1 s old, waiting up to the timeout for one; none after it.
  CameraFrameRef waitForFirstFrame(double timeoutSeconds) const;
  // The newest picture when it arrived at most `maxAgeSeconds` ago.
  CameraFrameRef latestFrame(double maxAgeSeconds) const;
  // Host-clock seconds at which the newest picture arrived; none before the first.
  std::optional<double> latestHostSeconds() const;
  // Stops the pictures, drops the handler and the newest picture; safe to call again. Any thread
  // but the stream's.
  void stop();

  void setFrameHandler(FrameHandler handler);
  std::optional<std::string> lostReason() const;
  bool connected() const;

 private:
  explicit CameraFeed(std::unique_ptr<PictureStream> stream);
  void deliver(const RawPicture& picture, double at);

  std::unique_ptr<PictureStream> stream_;
  mutable std::mutex lock_;
  FrameHandler frameHandler_;
  CameraFrameRef latest_;
  std::optional<double> latestHostSeconds_;
  std::uint64_t delivered_ = 0;
  bool running_ = false;
};

// Which camera a feed was opened for: none without a feed; an empty id is the default camera.
using OpenedCamera = std::optional<std::optional<std::string>>;
// Whether the feed held is for the camera asked for (the same id, or both the default camera).
inline bool isOpenFor(const OpenedCamera& held, const std::optional<std::string>& asked) {
  return held.has_value() && *held == asked;
}

// A feed for a camera of the preview or the bubble (no preference of size, no sound), started
// with the given first-picture deadline.
NativeResult<std::shared_ptr<CameraFeed>> openStartedFeed(const std::optional<std::string>& cameraId,
                                                          double timeoutSeconds);

}  // namespace kovane::native
