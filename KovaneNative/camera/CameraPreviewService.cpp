// camera_preview_frame and stop_camera_preview: the chosen camera's newest picture as a JPEG.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <cmath>
#include <thread>

#include "bridge/Base64.h"
#include "camera/CameraServices.h"
#include "capture/BgraBuffer.h"
#include "capture/CameraFeed.h"
#include "capture/CaptureService.h"
#include "platform/ffmpeg/PictureScaler.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

constexpr double kIdleSeconds = 3.0;
constexpr auto kIdleCheckInterval = std::chrono::seconds(1);
constexpr int kJpegQuality = 70;

// The picture as BGRX of the given width (the height keeps its shape), mirrored when asked.
std::optional<BgraBuffer> shrink(const CameraFrame& frame, int width, bool mirror) {
  // 1920 x 1080 at width 640 gives 1080 x 640 / 1920 = 360 rows; the floor of 1 keeps a very flat
  // picture from rounding to no rows.
  const int height =
      std::max(1, static_cast<int>(std::lround(static_cast<double>(frame.height) * width / frame.width)));
  BgraBuffer out{width, height, width * 4, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), {}};
  ffmpeg::PictureScaler scaler;
  if (!scaler.draw(frame.view(), {0, 0, double(frame.width), double(frame.height)}, out.view(),
                   {0, 0, double(width), double(height)})) {
    return std::nullopt;
  }
  if (mirror) {
    // Reversed as whole 32-bit pixels, since reversing bytes would also swap the channels. The
    // rows have no padding (the stride is width * 4), so row y starts at pixel y * width.
    auto* pixels = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    for (int y = 0; y < height; ++y)
      std::reverse(pixels + static_cast<std::size_t>(y) * width, pixels + (y + 1) * width);
  }
  return out;
}

}  // namespace

// The idle check's clock: one thread running an Asio loop for the service's timer.
struct CameraPreviewService::Timer {
  asio::io_context loop;
  // Keeps run() from returning while no timer is waiting, so a later request can arm one on the
  // same thread.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(loop);
  std::shared_ptr<asio::steady_timer> timer;  // under the service's lock
  // Waits one interval, checks, and waits again for as long as `t` is the service's timer.
  void wait(CameraPreviewService& service, std::shared_ptr<asio::steady_timer> t) {
    // The handler holds t, so the timer outlives stop() letting go of it; a cancelled wait arrives
    // as an error and ends the chain.
    t->async_wait([this, &service, t](const std::error_code& error) {
      if (error) return;
      service.idleCheck();
      // Taken only after idleCheck(), which locks the same non-recursive mutex. If stop() has run
      // meanwhile, the service's timer is empty or a newer one, and this chain ends.
      std::lock_guard guard(service.lock);
      if (timer != t) return;
      t->expires_after(kIdleCheckInterval);
      wait(service, t);
    });
  }
  // Declared last: the loop, the guard and the timer must exist before the thread starts to use
  // them.
  std::jthread thread{[this] {
    pthread_setname_np(pthread_self(), "camera-preview");
    loop.run();
  }};
};

CameraPreviewService& CameraPreviewService::shared() {
  static CameraPreviewService* service = new CameraPreviewService();
  return *service;
}

CameraPreviewService::CameraPreviewService() : timer_(std::make_unique<Timer>()) {}
// Defined here, where Timer is complete, as the unique_ptr's deletion needs.
CameraPreviewService::~CameraPreviewService() = default;

NativeResult<CameraPreviewFrame> CameraPreviewService::frame(const CameraPreviewParams& params) {
  if (CaptureService::shared().isUsingCamera()) {
    return fail(ErrorCode::invalidState, "The camera preview is paused while a recording is using the camera");
  }
  if (!cameraAccessGranted()) return fail(ErrorCode::cameraPermissionDenied, "Camera permission has not been granted");
  std::shared_ptr<CameraFeed> feed;
  {
    // Held through the opening, so two requests can't each open a feed; let go before the wait for
    // a picture, which may take 2 s and would hold up stop().
    std::lock_guard guard(lock);
    auto opened = ensureFeed(params.cameraId);
    if (!opened) return std::unexpected(opened.error());
    feed = *opened;
    lastRequest_ = hostClockSeconds();
    armIdleTimer();
  }
  const auto picture = feed->waitForFirstFrame(2.0);
  if (!picture || picture->width <= 0 || picture->height <= 0) {
    return fail(ErrorCode::cameraInitializationFailed, "The camera is not delivering video");
  }
  // A request for 2000 becomes 1280, and a picture 640 wide then stays 640: it may be shrunk but
  // is not enlarged.
  const int limit = static_cast<int>(std::clamp<std::int64_t>(params.maxWidth, 64, 1280));
  auto shown = shrink(*picture, std::min(limit, picture->width), params.mirror);
  if (!shown) return fail(ErrorCode::internal, "The camera frame could not be encoded");
  auto jpeg = image::encode({shown->pixels.data(), shown->width, shown->height, static_cast<std::size_t>(shown->stride),
                             image::PixelFormat::bgrx},
                            image::ImageKind::jpeg, kJpegQuality);
  if (!jpeg || jpeg->empty()) return fail(ErrorCode::internal, "The camera frame could not be encoded");
  return CameraPreviewFrame{base64Encode(*jpeg), shown->width, shown->height};
}

NativeResult<std::shared_ptr<CameraFeed>> CameraPreviewService::ensureFeed(const std::optional<std::string>& cameraId) {
  if (feed_ && isOpenFor(feedCameraId_, cameraId)) return feed_;
  // The old feed stops before the new one opens. If the opening fails, both fields stay empty and
  // the next request tries again.
  if (feed_) feed_->stop();
  feed_.reset();
  feedCameraId_.reset();
  auto feed = openStartedFeed(cameraId, 3.0);
  if (!feed) return std::unexpected(feed.error());
  feed_ = *feed;
  feedCameraId_.emplace(cameraId);
  return feed_;
}

void CameraPreviewService::armIdleTimer() {
  if (timer_->timer) return;
  timer_->timer = std::make_shared<asio::steady_timer>(timer_->loop, kIdleCheckInterval);
  timer_->wait(*this, timer_->timer);
}

void CameraPreviewService::idleCheck() {
  std::optional<double> last;
  {
    std::lock_guard guard(lock);
    last = lastRequest_;
  }
  // With checks about 1 s apart, an unused feed closes some 3 to 4 s after the last request.
  if (!last || hostClockSeconds() - *last <= kIdleSeconds) return;
  std::lock_guard guard(lock);
  stop();
}

void CameraPreviewService::stop() {
  if (feed_) feed_->stop();
  feed_.reset();
  feedCameraId_.reset();
  // Emptying the field lets armIdleTimer() make a new timer and tells a handler still running that
  // its own is retired.
  if (auto timer = std::move(timer_->timer)) {
    // Cancelled on the timer's own thread, where its handlers run.
    asio::post(timer_->loop, [timer] { timer->cancel(); });
  }
}

}  // namespace kovane::native
