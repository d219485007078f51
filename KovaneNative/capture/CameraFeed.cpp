#include "capture/CameraFeed.h"

#include <chrono>

#include "Log.h"
#include "platform/v4l2/CaptureDevices.h"
#include "platform/v4l2/VideoStream.h"

namespace kovane::native {
namespace {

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

NativeResult<std::unique_ptr<CameraFeed>> CameraFeed::open(const std::optional<std::string>& cameraId,
                                                           bool preferFullHD, bool screenDevice, bool captureAudio) {
  std::string id;
  if (cameraId) {
    id = *cameraId;
  } else {
    const auto nodes = v4l2::listCaptureDevices();
    if (nodes.empty()) return fail(ErrorCode::cameraInitializationFailed, "The selected camera is not available");
    id = nodes.front().path;
  }
  int width = 0;
  int height = 0;
  if (!screenDevice) {
    width = preferFullHD ? 1920 : 1280;
    height = preferFullHD ? 1080 : 720;
  }
  auto stream = v4l2::VideoStream::open(id, width, height);
  if (!stream) {
    Log::capture().error("capture device could not be opened: {}", stream.error().description);
    return cameraFailure(stream.error());
  }
  // A capture node carries pictures only; its sound, if any, is a separate sound card.
  if (captureAudio) Log::capture().warning("device audio output could not be added; recording its picture only");
  return over(std::make_unique<NodeStream>(std::move(*stream)));
}

std::unique_ptr<CameraFeed> CameraFeed::over(std::unique_ptr<PictureStream> stream) {
  return std::unique_ptr<CameraFeed>(new CameraFeed(std::move(stream)));
}

CameraFeed::CameraFeed(std::unique_ptr<PictureStream> stream) : stream_(std::move(stream)) {}

CameraFeed::~CameraFeed() {
  stop();
}

NativeStatus CameraFeed::start(double timeoutSeconds) {
  {
    std::lock_guard guard(lock_);
    if (running_) return {};
    latestHostSeconds_.reset();
  }
  if (!stream_->start([this](const RawPicture& picture, double at) { deliver(picture, at); })) {
    return fail(ErrorCode::cameraInitializationFailed, "The camera did not start");
  }
  std::unique_lock guard(lock_);
  running_ = true;
  const bool delivered = firstPicture_.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                                                [this] { return latestHostSeconds_.has_value(); });
  guard.unlock();
  if (!delivered) {
    stop();
    return fail(ErrorCode::cameraInitializationFailed, "The camera started but is not delivering video");
  }
  return {};
}

void CameraFeed::stop() {
  stream_->stop();
  std::lock_guard guard(lock_);
  running_ = false;
  frameHandler_ = nullptr;
}

void CameraFeed::setFrameHandler(FrameHandler handler) {
  std::lock_guard guard(lock_);
  frameHandler_ = std::move(handler);
}

void CameraFeed::deliver(const RawPicture& picture, double at) {
  FrameHandler handler;
  {
    std::lock_guard guard(lock_);
    latestHostSeconds_ = at;
    handler = frameHandler_;
  }
  firstPicture_.notify_all();
  if (handler) handler(picture, at);
}

std::optional<double> CameraFeed::latestHostSeconds() const {
  std::lock_guard guard(lock_);
  return latestHostSeconds_;
}

std::optional<std::string> CameraFeed::lostReason() const {
  return stream_->lostReason();
}

bool CameraFeed::connected() const {
  return stream_->connected();
}

}  // namespace kovane::native
