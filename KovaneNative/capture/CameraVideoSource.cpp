/*
 * Turns a camera or capture device feed into the pictures of a recording. make() picks the feed
 * and a matching renderer; start() installs a handler that renders each arriving picture and
 * passes it on in the same call. stalled() judges the feed by its latest picture and, for a
 * device, by its connection.
 */
#include "capture/CameraVideoSource.h"

#include "capture/BgraBuffer.h"
#include "capture/CameraFrameRenderer.h"

#include <utility>

namespace kovane::native::capture {
namespace {

constexpr double kCameraStallSeconds = 3.0;
constexpr double kDeviceSilenceSeconds = 10.0;

}  // namespace

NativeResult<std::unique_ptr<CameraVideoSource>> CameraVideoSource::make(const CaptureConfiguration& config,
                                                                         const FeedFactory& feeds) {
  const bool device = config.source.type == CaptureSource::Type::device;
  const std::optional<std::string> id = device ? std::optional(config.source.deviceId) : config.source.cameraId;
  auto feed = device ? feeds(id, false, true, config.systemAudio) : feeds(id, true, false, false);
  if (!feed) return std::unexpected(feed.error());
  auto renderer = CameraFrameRenderer::make(static_cast<int>(config.width), static_cast<int>(config.height), device);
  if (!renderer) return std::unexpected(renderer.error());
  return std::unique_ptr<CameraVideoSource>(new CameraVideoSource(device, std::move(*feed), std::move(*renderer)));
}

CameraVideoSource::CameraVideoSource(bool device, std::unique_ptr<CameraFeed> feed,
                                     std::unique_ptr<CameraFrameRenderer> renderer)
    : device_(device), feed_(std::move(feed)), renderer_(std::move(renderer)) {}

CameraVideoSource::~CameraVideoSource() {
  // The handler uses renderer_, which is destroyed before feed_, so the feed has to be stopped
  // first.
  stop();
}

NativeStatus CameraVideoSource::start(SampleHandler onSample, StopHandler) {
  // Installed before the feed starts, so the first picture already finds it. The count of
  // unreadable pictures lives inside the handler.
  feed_->setFrameHandler([this, onSample = std::move(onSample), unreadable = std::uint32_t{0}](
                             const RawPicture& picture, double at) mutable {
    auto frame = renderer_->render(picture);
    // A picture that cannot be read, or no free buffer: counted as dropped with the next one.
    if (!frame) return void(++unreadable);
    ScreenSample sample;
    // Two unreadable pictures followed by a good one give 2 here, and the next good one gives 0.
    sample.missedTicks = std::exchange(unreadable, 0);
    sample.bgra = frame->pixels.data();
    // `bgra` is a bare pointer into the frame's pixels; `hold` travels with it to keep that frame.
    sample.hold = frame;
    sample.stride = frame->stride;
    sample.width = frame->width;
    sample.height = frame->height;
    sample.time = fromSeconds(at);
    sample.area = {0, 0, frame->width, frame->height};
    onSample(sample);
  });
  auto started = feed_->start(3.0);
  // A device that sends nothing is most often asleep or locked, whatever the feed found.
  if (!started && device_) {
    return fail(ErrorCode::cameraInitializationFailed,
                "The video capture device isn't sending its screen. Unlock it, keep it awake, and try again.");
  }
  return started;
}

void CameraVideoSource::stop() {
  feed_->stop();
}

bool CameraVideoSource::stalled() const {
  const auto arrived = feed_->latestHostSeconds();
  // With no picture so far the silence counts as 0, so a device is not given up for silence before
  // its first one.
  const double silence = arrived ? hostClockSeconds() - *arrived : 0;
  if (!device_) return !feed_->latestFrame(kCameraStallSeconds);
  // A device that is connected may stay silent without limit; unplugged, it counts as stalled
  // after 10 s, not after 4.
  return feed_->lostReason().has_value() || (!feed_->connected() && silence >= kDeviceSilenceSeconds);
}

}  // namespace kovane::native::capture
