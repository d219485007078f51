/*
 * Puts the synthetic camera or a V4L2 node behind one PictureStream and keeps the newest picture
 * for readers. The stream's thread enters through deliver, which copies the picture, publishes the
 * copy under `lock_` and then passes the original to the handler. Readers never touch the device:
 * latestFrame judges the kept copy by its arrival time, and waitForFirstFrame polls latestFrame.
 * start and stop call the stream without holding `lock_`, because deliver needs that lock on the
 * other thread.
 */
#include "capture/CameraFeed.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "bridge/Log.h"
#include "capture/HostClock.h"
#include "capture/SyntheticCamera.h"
#include "platform/v4l2/CaptureDevices.h"
#include "platform/v4l2/VideoStream.h"

namespace kovane::native {
namespace {

// A picture counts as fresh while it is at most this old.
constexpr double kFreshSeconds = 1.0;
// Polling step of waitForFirstFrame: a new picture is noticed up to about this much late.
constexpr auto kWaitStep = std::chrono::milliseconds(20);

// Every kind becomes the same error code, so only the text tells them apart. Only cannotOpen
// passes on the device's own description; notConfigurable leaves the switch and takes the last
// return.
std::unexpected<NativeError> cameraFailure(const v4l2::StreamFailure& failure) {
  using Kind = v4l2::StreamFailure::Kind;
  switch (failure.kind) {
    case Kind::notFound: return fail(ErrorCode::cameraInitializationFailed, "The selected camera is not available");
    case Kind::cannotOpen:
      return fail(ErrorCode::cameraInitializationFailed, "The camera could not be opened: " + failure.description);
    case Kind::busy:
      return fail(ErrorCode::cameraInitializationFailed,
                  "The camera is in use or cannot be added to a capture session");
    case Kind::notConfigurable: break;
  }
  return fail(ErrorCode::cameraInitializationFailed, "The camera output could not be configured");
}

// A capture node as a feed's stream.
class NodeStream final : public PictureStream {
 public:
  explicit NodeStream(std::unique_ptr<v4l2::VideoStream> stream) : stream_(std::move(stream)) {}
  bool start(FrameHandler handler) override {
    auto started = stream_->start(std::move(handler));
    // The bool result cannot carry the cause, so it is logged here; CameraFeed::start reports only
    // a general text.
    if (!started) Log::capture().error("capture device did not start: {}", started.error().description);
    return started.has_value();
  }
  void stop() override { stream_->stop(); }
  std::optional<std::string> lostReason() const override { return stream_->lostReason(); }
  bool connected() const override { return stream_->connected(); }

 private:
  std::unique_ptr<v4l2::VideoStream> stream_;
};

}  // namespace

std::shared_ptr<CameraFrame> keptCopy(const RawPicture& picture) {
  auto frame = std::make_shared<CameraFrame>();
  frame->format = picture.format;
  frame->width = picture.width;
  frame->height = picture.height;
  frame->stride = picture.stride;
  // Room for the readers' padding after the picture.
  frame->bytes.reserve(picture.size + kRawPicturePadding);
  // The reserved capacity already covers this, so assign does not reallocate and the padding stays
  // behind the last byte. size() remains the picture's own size, which is what view() reports.
  frame->bytes.assign(picture.data, picture.data + picture.size);
  return frame;
}

// Asks for 1280x720, as full HD is not preferred. When start fails, the only reference is the
// local one, so the feed is destroyed on return and the caller gets just the error.
NativeResult<std::shared_ptr<CameraFeed>> openStartedFeed(const std::optional<std::string>& cameraId,
                                                          double timeoutSeconds) {
  auto opened = CameraFeed::open(cameraId, false, false, false);
  if (!opened) return std::unexpected(opened.error());
  std::shared_ptr<CameraFeed> feed = std::move(*opened);
  if (auto started = feed->start(timeoutSeconds); !started) return std::unexpected(started.error());
  return feed;
}

double hostClockSeconds() {
  return capture::seconds(capture::hostNow());
}

NativeResult<std::unique_ptr<CameraFeed>> CameraFeed::open(const std::optional<std::string>& cameraId,
                                                           bool preferFullHD, bool keepDeviceFormat, bool) {
  // A configured synthetic camera replaces the real ones entirely: no device is listed or opened,
  // and any identifier but its own is refused.
  if (const auto& synthetic = syntheticCamera()) {
    if (cameraId && *cameraId != kSyntheticCameraId) {
      return fail(ErrorCode::cameraInitializationFailed, "The selected camera is not available");
    }
    return over(makeSyntheticStream(*synthetic));
  }
  std::string id;
  if (cameraId) {
    id = *cameraId;
  } else {
    // The default camera is the first camera, never a capture device showing another's picture.
    const auto nodes = v4l2::listCaptureDevices();
    const auto camera =
        std::find_if(nodes.begin(), nodes.end(), [](const auto& node) { return !node.showsAnotherDevice; });
    if (camera == nodes.end())
      return fail(ErrorCode::cameraInitializationFailed, "The selected camera is not available");
    // The bus info identifies the camera where there is one; the node's path stands in when it is
    // empty.
    id = camera->busInfo.empty() ? camera->path : camera->busInfo;
  }
  // Both stay 0 when the device's format is kept, so no size is requested.
  int width = 0;
  int height = 0;
  if (!keepDeviceFormat) {
    width = preferFullHD ? 1920 : 1280;
    height = preferFullHD ? 1080 : 720;
  }
  auto stream = v4l2::VideoStream::open(id, width, height);
  if (!stream) {
    Log::capture().error("capture device could not be opened: {}", stream.error().description);
    return cameraFailure(stream.error());
  }
  return over(std::make_unique<NodeStream>(std::move(*stream)));
}

// The constructor is private, out of reach of std::make_unique, hence the plain new.
std::unique_ptr<CameraFeed> CameraFeed::over(std::unique_ptr<PictureStream> stream) {
  return std::unique_ptr<CameraFeed>(new CameraFeed(std::move(stream)));
}

CameraFeed::CameraFeed(std::unique_ptr<PictureStream> stream) : stream_(std::move(stream)) {}

// The stream's callback holds a bare `this`. `stream_` is declared first and so destroyed last;
// without this stop a late picture could reach deliver after the lock and the handler are gone.
CameraFeed::~CameraFeed() {
  stop();
}

NativeStatus CameraFeed::start(double timeoutSeconds) {
  {
    std::lock_guard guard(lock_);
    // A second start succeeds at once, without waiting for a picture.
    if (running_) return {};
    // Set before the stream starts, because deliver drops pictures while the flag is false and the
    // first one may arrive before the stream's start returns.
    running_ = true;
  }
  if (!stream_->start([this](const RawPicture& picture, double at) { deliver(picture, at); })) {
    std::lock_guard guard(lock_);
    running_ = false;
    return fail(ErrorCode::cameraInitializationFailed, "The camera did not start");
  }
  if (!waitForFirstFrame(timeoutSeconds)) {
    // Stopping also clears the handler, so one set before a start that timed out must be set again
    // before another try. A stream that did not start at all leaves the handler in place.
    stop();
    return fail(ErrorCode::cameraInitializationFailed, "The camera started but is not delivering video");
  }
  return {};
}

// Polls rather than being signalled. With a timeout of 0.05 s it looks at about 0, 20 and 40 ms,
// sleeps past the deadline and looks once more, which catches a picture that came during the last
// sleep. A zero or negative timeout skips the loop and makes just that last check.
CameraFrameRef CameraFeed::waitForFirstFrame(double timeoutSeconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(timeoutSeconds, 0.0));
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto frame = latestFrame(kFreshSeconds)) return frame;
    std::this_thread::sleep_for(kWaitStep);
  }
  return latestFrame(kFreshSeconds);
}

CameraFrameRef CameraFeed::latestFrame(double maxAgeSeconds) const {
  const double now = hostClockSeconds();
  std::lock_guard guard(lock_);
  // The limit is inclusive: an age of exactly `maxAgeSeconds` still passes. A picture arriving
  // between reading the clock and taking the lock has a slightly negative age and passes too.
  if (!latest_ || !latestHostSeconds_ || now - *latestHostSeconds_ > maxAgeSeconds) return nullptr;
  return latest_;
}

std::optional<double> CameraFeed::latestHostSeconds() const {
  std::lock_guard guard(lock_);
  return latestHostSeconds_;
}

void CameraFeed::stop() {
  // Must come before taking `lock_`: it waits for a running delivery, and deliver needs the lock
  // to finish, so holding it here would deadlock. Afterwards no delivery can put a picture back.
  // `latestHostSeconds_` and the sequence count survive a stop, so numbers do not repeat after a
  // restart.
  stream_->stop();
  std::lock_guard guard(lock_);
  running_ = false;
  frameHandler_ = nullptr;
  latest_.reset();
}

void CameraFeed::setFrameHandler(FrameHandler handler) {
  std::lock_guard guard(lock_);
  frameHandler_ = std::move(handler);
}

void CameraFeed::deliver(const RawPicture& picture, double at) {
  // The arrival is the freshness clock; the capture time goes to the handler.
  const double arrived = hostClockSeconds();
  // Copied before the lock is taken, so readers do not wait for the copying of a whole picture.
  auto frame = keptCopy(picture);
  frame->arrivedAt = arrived;
  FrameHandler handler;
  {
    std::lock_guard guard(lock_);
    if (!running_) return;
    frame->sequence = ++delivered_;
    latest_ = std::move(frame);
    latestHostSeconds_ = arrived;
    // The handler is copied under the lock and called outside it, so it may itself call
    // latestFrame or setFrameHandler; latestFrame then already sees this picture.
    handler = frameHandler_;
  }
  if (handler) handler(picture, at);
}

std::optional<std::string> CameraFeed::lostReason() const {
  return stream_->lostReason();
}

bool CameraFeed::connected() const {
  return stream_->connected();
}

}  // namespace kovane::native
