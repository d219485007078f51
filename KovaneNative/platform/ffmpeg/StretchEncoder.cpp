#include "platform/ffmpeg/StretchEncoder.h"

#include <algorithm>

#include "platform/ffmpeg/AacEncoder.h"

namespace kovane::native::ffmpeg {
namespace {

// One encoder per core, leaving one for the reading and mixing; at most eight.
unsigned encodingThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

std::unexpected<NativeError> encodingFailed(int code) {
  return fail(ErrorCode::internal, "The audio tracks could not be merged: " + errorText(code));
}

}  // namespace

std::unique_ptr<StretchEncoder> StretchEncoder::open(int sampleRate, const AVChannelLayout& layout,
                                                     std::int64_t bitRate, bool globalHeader,
                                                     std::int64_t stretchFrames) {
  CodecContextPtr model = openAacEncoder(sampleRate, layout, bitRate, globalHeader);
  if (!model) return nullptr;
  return std::unique_ptr<StretchEncoder>(new StretchEncoder(std::move(model), sampleRate, layout, bitRate, globalHeader,
                                                            std::max<std::int64_t>(1, stretchFrames)));
}

StretchEncoder::StretchEncoder(CodecContextPtr model, int sampleRate, const AVChannelLayout& layout,
                               std::int64_t bitRate, bool globalHeader, std::int64_t stretchFrames)
    : model_(std::move(model)),
      sampleRate_(sampleRate),
      bitRate_(bitRate),
      globalHeader_(globalHeader),
      stretchFrames_(stretchFrames),
      // A stretch waiting for each encoder and one more: the reader never runs far ahead.
      work_(encodingThreads() + 1) {
  av_channel_layout_copy(&layout_, &layout);
  for (unsigned i = 0; i < encodingThreads(); ++i) {
    workers_.emplace_back([this] {
      while (auto stretch = work_.pop()) (*stretch)->packets.set_value(encode(**stretch));
    });
  }
}

StretchEncoder::~StretchEncoder() {
  // Stretches not yet taken are dropped: a merge that stopped early wants none of them.
  work_.discard();
  workers_.clear();  // joins
  av_channel_layout_uninit(&layout_);
}

void StretchEncoder::push(FramePtr frame) {
  frames_.push_back(std::move(frame));
  ++pushed_;
  // A stretch goes once the frames it runs on into are here too.
  if (pushed_ >= nextOwned_ + stretchFrames_ + kRunOn) dispatch(nextOwned_ + stretchFrames_);
}

void StretchEncoder::dispatch(std::int64_t ownsEnd) {
  auto stretch = std::make_shared<Stretch>();
  stretch->owns = nextOwned_;
  stretch->ownsEnd = ownsEnd;
  stretch->fedFrom = std::max<std::int64_t>(0, nextOwned_ - kLeadIn);
  const std::int64_t fedTo = ownsEnd < 0 ? pushed_ : std::min(pushed_, ownsEnd + kRunOn);
  for (std::int64_t i = stretch->fedFrom; i < fedTo; ++i) {
    stretch->frames.emplace_back(av_frame_clone(frames_[static_cast<std::size_t>(i - framesFrom_)].get()));
  }
  results_.push_back(stretch->packets.get_future());
  work_.push(stretch);
  nextOwned_ = ownsEnd < 0 ? pushed_ : ownsEnd;
  // The next stretch's encoder starts a few frames before it owns any.
  while (framesFrom_ < nextOwned_ - kLeadIn && !frames_.empty()) {
    frames_.pop_front();
    ++framesFrom_;
  }
}

NativeResult<std::vector<PacketPtr>> StretchEncoder::encode(Stretch& stretch) const {
  CodecContextPtr encoder = openAacEncoder(sampleRate_, layout_, bitRate_, globalHeader_);
  if (!encoder) return fail(ErrorCode::internal, "A merged audio track could not be added");
  const std::int64_t size = encoder->frame_size > 0 ? encoder->frame_size : 1024;
  const std::int64_t delay = encoder->initial_padding;
  // The packets one encoder would time from the first frame it owns to the first the next owns.
  const std::int64_t from = stretch.owns * size - delay;
  const std::int64_t to = stretch.ownsEnd < 0 ? INT64_MAX : stretch.ownsEnd * size - delay;
  std::vector<PacketPtr> kept;
  PacketPtr packet(av_packet_alloc());
  auto drain = [&]() -> NativeStatus {
    for (;;) {
      const int code = avcodec_receive_packet(encoder.get(), packet.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return encodingFailed(code);
      if (packet->pts >= from && packet->pts < to) {
        kept.emplace_back(av_packet_alloc());
        av_packet_move_ref(kept.back().get(), packet.get());
      }
      av_packet_unref(packet.get());
    }
  };
  std::int64_t index = stretch.fedFrom;
  for (auto& frame : stretch.frames) {
    frame->pts = index++ * size;
    if (const int code = avcodec_send_frame(encoder.get(), frame.get()); code < 0) return encodingFailed(code);
    if (auto drained = drain(); !drained) return std::unexpected(drained.error());
    frame.reset();
  }
  if (const int code = avcodec_send_frame(encoder.get(), nullptr); code < 0) return encodingFailed(code);
  if (auto drained = drain(); !drained) return std::unexpected(drained.error());
  return kept;
}

NativeResult<std::vector<PacketPtr>> StretchEncoder::collect(bool wait) {
  std::vector<PacketPtr> out;
  while (!results_.empty()) {
    auto& next = results_.front();
    if (!wait && next.wait_for(std::chrono::seconds(0)) != std::future_status::ready) break;
    auto packets = next.get();
    results_.pop_front();
    if (!packets) return std::unexpected(packets.error());
    for (auto& p : *packets) out.push_back(std::move(p));
  }
  return out;
}

NativeResult<std::vector<PacketPtr>> StretchEncoder::ready() {
  return collect(false);
}

NativeResult<std::vector<PacketPtr>> StretchEncoder::finish() {
  if (pushed_ > nextOwned_ || results_.empty()) dispatch(-1);
  return collect(true);
}

}  // namespace kovane::native::ffmpeg
