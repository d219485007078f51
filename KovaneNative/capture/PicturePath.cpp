#include "capture/PicturePath.h"

#include <cstring>
#include <vector>

#include "capture/BgraBuffer.h"
#include "capture/EffectsCompositor.h"
#include "capture/PictureFit.h"
#include "capture/SessionCamera.h"
#include "capture/SessionExecutor.h"
#include "capture/SessionTiming.h"
#include "capture/VideoEncoder.h"
#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::capture {
namespace {

// Pictures may wait for the session's thread: one being drawn on while the next arrives.
constexpr int kMaxWaiting = 2;

}  // namespace

struct PicturePath::Waiting {
  ScreenSample sample;
};

PicturePath::PicturePath(SessionExecutor& executor, const SessionTiming& timing, VideoEncoder& encoder,
                         std::int64_t fps)
    : executor_(executor),
      timing_(timing),
      encoder_(encoder),
      repeatClock_(static_cast<HostTime>(kNanosPerSecond / std::max<double>(static_cast<double>(fps), 1))) {}

PicturePath::~PicturePath() = default;

void PicturePath::take(ScreenSample& sample) {
  // Nothing is counted while paused or finishing: those pictures were not wanted.
  if (!timing_.toRecordingTime(sample.time)) return;
  if (waiting_.load() >= kMaxWaiting) {
    // A moved pointer over an unchanged screen is no picture: nothing is lost with it.
    if (sample.bgra != nullptr) encoder_.countDrops(1 + sample.missedTicks);
    return;
  }
  auto waiting = std::make_shared<Waiting>();
  waiting->sample = sample;
  auto& copy = waiting->sample;
  // An odd side loses its last column or row, as the movie's size is rounded down: an odd area
  // fills the movie exactly instead of being scaled into it.
  copy.width = evenBelow(copy.width);
  copy.height = evenBelow(copy.height);
  copy.area.width = evenBelow(copy.area.width);
  copy.area.height = evenBelow(copy.area.height);
  if (copy.bgra != nullptr && !copy.hold) {
    // Pixels that are the source's only during the call travel as a copy.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(
        sample.bgra, sample.bgra + static_cast<std::size_t>(sample.stride) * static_cast<std::size_t>(copy.height));
    copy.bgra = pixels->data();
    copy.hold = std::move(pixels);
  }
  ++waiting_;
  if (!executor_.post([this, waiting] { handle(*waiting); })) --waiting_;
}

void PicturePath::handle(Waiting& waiting) {
  --waiting_;
  ScreenSample& sample = waiting.sample;
  const auto t = timing_.toRecordingTime(sample.time);
  if (!t) return;
  // The screen as it was, with the pointer moved or a button changed over it.
  if (sample.bgra == nullptr) return repeatAt(*t, hostNow());
  if (sample.missedTicks > 0) encoder_.countDrops(sample.missedTicks);
  if (!origin_) origin_ = *t;
  area_ = sample.area;
  const HostTime now = hostNow();
  if (!drawn()) {
    // Kept (not copied) so that a webcam switched on over a still screen has a picture to go on.
    if (camera_) lastDelivered_ = sample;
    return deliver(sample, *t, now);
  }
  lastDelivered_ = ScreenSample();
  keepLastScreen(sample);
  // A repeat already stands at this time.
  if (!repeatClock_.isNew(*t)) return encoder_.countDrops(1);
  // Effects are drawn into a copy, so the captured picture stays clean for the repeats.
  const auto composed = compose({sample.bgra, sample.width, sample.height, sample.stride}, sample, now);
  if (!composed) return encoder_.countDrops(1);
  // The compositor's buffer stays out of its pool until converted.
  deliver(drawnSample(sample, composed), *t, now);
}

ScreenSample drawnSample(const ScreenSample& like, const std::shared_ptr<BgraBuffer>& buffer) {
  ScreenSample out = like;
  out.bgra = buffer->pixels.data();
  out.hold = buffer;
  out.width = buffer->width;
  out.height = buffer->height;
  out.stride = buffer->stride;
  return out;
}

bool PicturePath::drawn() const {
  return effects_ || (camera_ && camera_->dresses());
}

std::shared_ptr<BgraBuffer> PicturePath::compose(const render::BgraImage& picture, const ScreenSample& like,
                                                 HostTime now) {
  if (effects_) return effects_->render(picture, seconds(now));
  ScreenSample copy = like;
  copy.bgra = picture.data;
  copy.width = picture.width;
  copy.height = picture.height;
  copy.stride = picture.stride;
  return camera_->copy(copy);
}

void PicturePath::deliver(const ScreenSample& picture, HostTime t, HostTime now) {
  // The webcam goes into a copy: the camera track's screen file gets the picture without it.
  const ScreenSample shown = camera_ ? camera_->dress(picture) : picture;
  // The encoder converts the picture on a thread of its own, holding the pixels until then.
  ffmpeg::FramePtr frame;
  if (encoder_.readyForMoreMediaData()) {
    frame = ffmpeg::bgraFrame({shown.bgra, shown.stride, shown.width, shown.height}, shown.hold);
  }
  encoder_.append(std::move(frame), t);
  if (camera_) camera_->track(picture, t, encoder_.sessionStart());
  repeatClock_.reached(t, now);
  if (handedOver_) handedOver_(t);
}

void PicturePath::keepLastScreen(const ScreenSample& sample) {
  if (!lastScreen_ || lastScreen_->width != sample.width || lastScreen_->height != sample.height) {
    auto pool = BgraBufferPool::make(sample.width, sample.height, 1, 1, "the repeated picture");
    lastScreen_ = pool ? (*pool)->acquire() : nullptr;
    if (!lastScreen_) return;
  }
  const auto rowBytes = static_cast<std::size_t>(sample.width) * 4;
  for (int y = 0; y < sample.height; ++y) {
    std::memcpy(lastScreen_->pixels.data() + static_cast<std::size_t>(y) * lastScreen_->stride,
                sample.bgra + static_cast<std::size_t>(y) * sample.stride, rowBytes);
  }
  lastSample_ = sample;
  lastSample_.bgra = nullptr;
  lastSample_.hold.reset();  // the grab's memory goes back to the source
}

void PicturePath::setEffects(std::shared_ptr<EffectsCompositor> effects) {
  effects_ = std::move(effects);
}

void PicturePath::tick() {
  const HostTime now = hostNow();
  if (!(drawn() ? repeatClock_.repeatDue(now) : repeatClock_.holdDue(now))) return;
  // The current time on the recording's axis; none while paused or finishing.
  if (const auto k = timing_.toRecordingTime(now)) repeatAt(*k, now);
}

void PicturePath::repeatAt(HostTime t, HostTime now) {
  if (!origin_ || !repeatClock_.isNew(t)) return;
  if (!drawn()) {
    // An encoder that is behind takes it at a later tick.
    if (!encoder_.repeatLastPicture(t)) return;
    repeatClock_.reached(t, now);
    if (handedOver_) handedOver_(t);
    return;
  }
  // The effects are drawn afresh over the last picture as captured.
  if (!lastScreen_ && lastDelivered_.hold) {
    keepLastScreen(lastDelivered_);
    lastDelivered_ = ScreenSample();
  }
  if (!lastScreen_) return;
  const auto composed = compose(lastScreen_->view(), lastSample_, now);
  if (!composed) return;
  ScreenSample picture = drawnSample(lastSample_, composed);
  picture.time = now;
  picture.missedTicks = 0;
  deliver(picture, t, now);
}

}  // namespace kovane::native::capture
