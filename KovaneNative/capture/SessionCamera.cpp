/*
 * Puts the webcam into a screen recording and, when a camera track is configured, feeds a second
 * recorder beside the movie. make() opens the camera feed and builds the overlay on it, then
 * startFeed() and startTrack() set the camera's pictures moving. From there a screen picture can
 * take two paths: track() hands the original to the recorder, while dress() draws the camera into
 * a pooled copy. The overlay pointer is shared between threads under a lock.
 */
#include "capture/SessionCamera.h"

#include <cstring>

#include "bridge/Log.h"
#include "capture/CameraOverlay.h"
#include "capture/CameraTrackRecorder.h"
#include "capture/PictureFit.h"
#include "capture/PicturePath.h"
#include "capture/SessionTiming.h"
#include "platform/ffmpeg/MovieFrame.h"
#include "platform/ffmpeg/PictureScaler.h"

namespace kovane::native::capture {
namespace {

// Copies on their way to the encoder and the pair's screen file: a few in flight at once.
constexpr std::size_t kMinimumBuffers = 6;
constexpr std::size_t kMaximumBuffers = 12;

// The picture drawn into a frame of the recording's size, fitted as the movie fits it.
bool fitInto(const ScreenSample& picture, BgraBuffer& frame) {
  // Equal sizes need no scaling, yet rows are copied one at a time because the two strides may
  // differ. At a width of 1920 each row copies 7680 bytes and leaves any padding alone.
  if (picture.width == frame.width && picture.height == frame.height) {
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride,
                  picture.bgra + static_cast<std::size_t>(y) * picture.stride,
                  static_cast<std::size_t>(frame.width) * 4);
    }
    return true;
  }
  const PictureFit fit = fitPicture(picture.width, picture.height, frame.width, frame.height);
  // A pooled buffer may still hold an earlier picture, which would show wherever the fitted
  // picture leaves the frame uncovered.
  std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
  ffmpeg::PictureScaler scaler;
  const RawPicture raw{
      RawPictureFormat::bgrx, picture.bgra,   static_cast<std::size_t>(picture.stride) * picture.height,
      picture.width,          picture.height, picture.stride};
  return scaler.draw(raw, {0, 0, double(picture.width), double(picture.height)}, frame.view(),
                     {double(fit.left), double(fit.top), double(fit.width), double(fit.height)});
}

}  // namespace

// A feed or overlay that fails makes the whole call fail, while a failed track only leaves track_
// null. Without a camera or a screen source the result has no overlay but keeps its factory, so
// enableOverlay() can still add one.
NativeResult<std::unique_ptr<SessionCamera>> SessionCamera::make(const CaptureConfiguration& config,
                                                                 const SessionTiming& timing, FeedFactory feeds) {
  // The constructor is private, so make_unique cannot reach it. The factory is moved into the
  // camera here, and `feeds` must not be called afterwards.
  std::unique_ptr<SessionCamera> camera(new SessionCamera(config, timing, std::move(feeds)));
  // A recording of the camera or a device shows no webcam over it.
  if (!config.camera || !config.isScreenSource()) return camera;
  const bool pair = config.cameraTrack.has_value();
  auto feed = camera->feeds_(config.camera->cameraId, pair, false, false);
  if (!feed) return std::unexpected(feed.error());
  auto overlay = CameraOverlayPipeline::make(*config.camera, static_cast<int>(config.width),
                                             static_cast<int>(config.height), std::move(*feed));
  if (!overlay) return std::unexpected(overlay.error());
  camera->overlay_ = std::move(*overlay);
  if (pair) {
    CameraTrackRecorder::Settings settings;
    settings.paths = *config.cameraTrack;
    settings.container = config.container;
    settings.codec = config.codec;
    settings.width = static_cast<int>(config.width);
    settings.height = static_cast<int>(config.height);
    settings.fps = static_cast<int>(config.fps);
    settings.bitrate = config.bitrate;
    settings.keyframeIntervalSeconds = config.keyframeIntervalSeconds;
    auto track = CameraTrackRecorder::make(settings);
    if (track) {
      camera->track_ = std::move(*track);
    } else {
      Log::capture().error("camera track unavailable: {}", track.error().message);
    }
  }
  return camera;
}

SessionCamera::SessionCamera(const CaptureConfiguration& config, const SessionTiming& timing, FeedFactory feeds)
    : config_(config), timing_(timing), feeds_(std::move(feeds)) {}

// The feed's frame handler holds `this` and a bare recorder pointer, so the feed is stopped before
// the members are destroyed.
SessionCamera::~SessionCamera() {
  stopFeed();
}

std::shared_ptr<CameraOverlayPipeline> SessionCamera::overlay() const {
  std::lock_guard guard(lock_);
  return overlay_;
}

NativeStatus SessionCamera::startFeed() {
  auto pipeline = overlay();
  if (!pipeline) return {};
  return pipeline->feed().start(3.0);
}

void SessionCamera::startTrack() {
  if (!track_) return;
  // A recorder that fails to start is dropped before the frame handler is set, so the handler is
  // not left pointing at it.
  if (auto started = track_->start(); !started) {
    Log::capture().error("camera track could not start: {}", started.error().message);
    track_->cancel();
    track_.reset();
    return;
  }
  if (auto pipeline = overlay()) sendFramesToTrack(pipeline->feed());
}

// finishTrack() and cancelTrack() leave track_ in place, so the bare pointer captured here
// outlasts both.
void SessionCamera::sendFramesToTrack(CameraFeed& feed) {
  CameraTrackRecorder* track = track_.get();
  feed.setFrameHandler([this, track](const RawPicture& picture, double at) {
    // On the recording's timeline; nothing inside a pause or while finishing.
    if (const auto t = timing_.toRecordingTime(fromSeconds(at))) track->enqueueCameraFrame(picture, *t);
  });
}

bool SessionCamera::dresses() const {
  return overlay() != nullptr;
}

std::shared_ptr<BgraBuffer> SessionCamera::copy(const ScreenSample& picture) {
  // Made with the first copy: a recording without the webcam needs none.
  if (!pool_) {
    // If the pool cannot be made, pool_ stays null and the next picture tries again. No lock
    // guards it.
    auto pool = BgraBufferPool::make(static_cast<int>(config_.width), static_cast<int>(config_.height), kMinimumBuffers,
                                     kMaximumBuffers, "the webcam overlay");
    if (!pool) return nullptr;
    pool_ = std::move(*pool);
  }
  auto buffer = pool_->acquire();
  // A failed scale counts like a spent pool: dress() then passes the original on at its own size.
  if (!buffer || !fitInto(picture, *buffer)) return nullptr;
  return buffer;
}

ScreenSample SessionCamera::dress(const ScreenSample& picture) {
  auto pipeline = overlay();
  if (!pipeline) return picture;
  auto buffer = copy(picture);
  if (!buffer) return picture;
  pipeline->drawOnto(buffer->view());
  return drawnSample(picture, buffer);
}

// dress() draws into a copy, so the picture given here is free of the webcam even if dress() ran
// first.
void SessionCamera::track(const ScreenSample& picture, HostTime t, std::optional<HostTime> mainStart) {
  if (!track_) return;
  track_->appendScreen(ffmpeg::bgraFrame({picture.bgra, picture.stride, picture.width, picture.height}, picture.hold),
                       t, mainStart);
}

NativeStatus SessionCamera::enableOverlay(const CameraOverlaySettings& settings) {
  // An existing overlay is only made visible; the settings passed in are not applied to it.
  if (auto pipeline = overlay()) {
    pipeline->setVisible(true);
    return {};
  }
  auto feed = feeds_(settings.cameraId, false, false, false);
  if (!feed) return std::unexpected(feed.error());
  auto pipeline = CameraOverlayPipeline::make(settings, static_cast<int>(config_.width),
                                              static_cast<int>(config_.height), std::move(*feed));
  if (!pipeline) return std::unexpected(pipeline.error());
  // The pipeline is installed only once its feed has started: pictures pass undressed in the
  // meantime, and a failure leaves overlay_ empty for another attempt.
  if (auto started = (*pipeline)->feed().start(3.0); !started) return started;
  {
    std::lock_guard guard(lock_);
    overlay_ = std::move(*pipeline);
  }
  Log::capture().info("Webcam overlay switched on mid-recording");
  return {};
}

NativeStatus SessionCamera::setOverlayVisible(bool visible) {
  auto pipeline = overlay();
  if (!pipeline) return fail(ErrorCode::invalidState, "This recording was started without the webcam overlay");
  if (pipeline->setVisible(visible) && track_) track_->setHidden(!visible, timing_.recordingTime(hostNow()));
  return {};
}

bool SessionCamera::hasOverlay() const {
  return dresses();
}

CameraFrameRef SessionCamera::latestFrame() const {
  auto pipeline = overlay();
  return pipeline ? pipeline->feed().latestFrame(1.0) : nullptr;
}

// The overlay stays installed, so dresses() keeps answering true after this.
void SessionCamera::stopFeed() {
  if (auto pipeline = overlay()) pipeline->feed().stop();
}

std::optional<CameraTrackResult> SessionCamera::finishTrack(HostTime end) {
  if (!track_) return std::nullopt;
  return track_->finish(end);
}

void SessionCamera::cancelTrack() {
  if (track_) track_->cancel();
}

}  // namespace kovane::native::capture
