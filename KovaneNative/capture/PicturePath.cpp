#include "capture/PicturePath.h"

#include <cstring>
#include <vector>

#include "capture/BgraBuffer.h"
#include "capture/EffectsCompositor.h"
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
    encoder_.countDrops(1 + sample.missedTicks);
    return;
  }
  auto waiting = std::make_shared<Waiting>();
  waiting->sample = sample;
  auto& copy = waiting->sample;
  if (!copy.hold) {
    // Pixels that are the source's only during the call travel as a copy.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(
        sample.bgra, sample.bgra + static_cast<std::size_t>(sample.stride) * static_cast<std::size_t>(sample.height));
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
  if (sample.missedTicks > 0) encoder_.countDrops(sample.missedTicks);
  if (!origin_) {
    origin_ = *t;
    area_ = sample.area;
    if (firstPicture_) firstPicture_(*t);
  }
  area_ = sample.area;
  const HostTime now = hostNow();
  if (!effects_) return deliver(sample, *t, now);
  keepLastScreen(sample);
  // A repeat already stands at this time.
  if (!repeatClock_.isNew(*t)) return encoder_.countDrops(1);
  // Effects are drawn into a copy, so the captured picture stays clean for the repeats.
  const auto composed = effects_->render({sample.bgra, sample.width, sample.height, sample.stride}, seconds(now));
  if (!composed) return encoder_.countDrops(1);
  ScreenSample picture = sample;
  picture.bgra = composed->pixels.data();
  picture.hold = composed;  // the compositor's buffer stays out of its pool until converted
  picture.width = composed->width;
  picture.height = composed->height;
  picture.stride = composed->stride;
  deliver(picture, *t, now);
}

void PicturePath::deliver(const ScreenSample& picture, HostTime t, HostTime now) {
  // The encoder converts the picture on a thread of its own, holding the pixels until then.
  ffmpeg::FramePtr frame;
  if (encoder_.readyForMoreMediaData()) {
    frame = ffmpeg::bgraFrame({picture.bgra, picture.stride, picture.width, picture.height}, picture.hold);
  }
  encoder_.append(std::move(frame), t);
  repeatClock_.reached(t, now);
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
  if (effects_ && lastScreen_) return repeatWithEffects(now);
  if (!repeatClock_.holdDue(now)) return;
  const auto k = timing_.toRecordingTime(now);
  if (!k || !repeatClock_.isNew(*k)) return;
  encoder_.repeatLastPicture(*k);
  repeatClock_.reached(*k, now);
}

void PicturePath::repeatWithEffects(HostTime now) {
  if (!repeatClock_.repeatDue(now)) return;
  // The current time on the recording's axis; none while paused or finishing.
  const auto k = timing_.toRecordingTime(now);
  if (!k || !repeatClock_.isNew(*k)) return;
  const auto composed = effects_->render(lastScreen_->view(), seconds(now));
  if (!composed) return;
  ScreenSample picture = lastSample_;
  picture.bgra = composed->pixels.data();
  picture.hold = composed;
  picture.width = composed->width;
  picture.height = composed->height;
  picture.stride = composed->stride;
  picture.time = now;
  picture.missedTicks = 0;
  deliver(picture, *k, now);
}

}  // namespace kovane::native::capture
