/*
 * Encodes a mix in parallel and puts the packets back in order. push keeps frames in a sliding
 * window, from which dispatch cuts stretches; each goes to work_ for a worker and, with the future
 * of its packets, to results_. Workers may finish in any order, but collect takes the futures
 * front first and holds each stretch in waiting_ until its join with the next is checked. The
 * window, results_ and waiting_ belong to the calling thread. finish comes last, cutting what
 * remains and waiting for it.
 */
#include "platform/ffmpeg/StretchEncoder.h"

#include <algorithm>

#include "platform/ffmpeg/AacEncoder.h"
#include "platform/ffmpeg/CheckedAacEncoder.h"

namespace kovane::native::ffmpeg {
namespace {

// One encoder per core, leaving one for the reading and mixing; at most eight.
unsigned encodingThreads() {
  // The count may be 0 when unknown, which gives one thread; 4 cores give 3, and 16 give 8.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

std::unexpected<NativeError> encodingFailed(const NativeError& error) {
  return fail(ErrorCode::internal, "The audio tracks could not be merged: " + error.message);
}

}  // namespace

std::unique_ptr<StretchEncoder> StretchEncoder::open(int sampleRate, const AVChannelLayout& layout,
                                                     std::int64_t bitRate, bool globalHeader, float limitedTo,
                                                     std::int64_t stretchFrames) {
  CodecContextPtr model = openAacEncoder(sampleRate, layout, bitRate, globalHeader);
  if (!model) return nullptr;
  // At least one frame a stretch, or nextOwned_ would not advance from one cut to the next.
  return std::unique_ptr<StretchEncoder>(new StretchEncoder(std::move(model), sampleRate, layout, bitRate, globalHeader,
                                                            limitedTo, std::max<std::int64_t>(1, stretchFrames)));
}

StretchEncoder::StretchEncoder(CodecContextPtr model, int sampleRate, const AVChannelLayout& layout,
                               std::int64_t bitRate, bool globalHeader, float limitedTo, std::int64_t stretchFrames)
    : model_(std::move(model)),
      sampleRate_(sampleRate),
      bitRate_(bitRate),
      globalHeader_(globalHeader),
      limitedTo_(limitedTo),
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
  // Only after the join, since a running encode still reads it.
  av_channel_layout_uninit(&layout_);
}

// At the default 512 frames, the first stretch goes with the 514th push and owns frames 0 to 511;
// the second goes with the 1026th.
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
    // Clones refer to the same samples, so neighbouring stretches share frames and the window can
    // drop its own. For owns 512 and ownsEnd 1024, frames 508 to 1025 are fed.
    stretch->frames.emplace_back(av_frame_clone(frames_[static_cast<std::size_t>(i - framesFrom_)].get()));
  }
  results_.emplace_back(stretch, stretch->packets.get_future());
  work_.push(stretch);
  nextOwned_ = ownsEnd < 0 ? pushed_ : ownsEnd;
  // The next stretch's encoder starts a few frames before it owns any.
  while (framesFrom_ < nextOwned_ - kLeadIn && !frames_.empty()) {
    frames_.pop_front();
    ++framesFrom_;
  }
}

// Runs on several workers at once, each call with its own encoder, and on the calling thread when
// collect merges two stretches, so it must only read members.
NativeResult<std::vector<PacketPtr>> StretchEncoder::encode(const Stretch& stretch, const AVPacket* before) const {
  CheckedAacEncoder::Span span;
  span.firstFrame = stretch.fedFrom;
  span.from = stretch.owns;
  if (stretch.ownsEnd >= 0) span.to = stretch.ownsEnd;
  span.before = before;
  auto encoder = CheckedAacEncoder::open(sampleRate_, layout_, bitRate_, globalHeader_, limitedTo_, span);
  if (!encoder) return fail(ErrorCode::internal, "A merged audio track could not be added");
  for (const auto& frame : stretch.frames) {
    if (auto pushed = encoder->push(*frame); !pushed) return encodingFailed(pushed.error());
  }
  auto packets = encoder->finish();
  if (!packets) return encodingFailed(packets.error());
  return packets;
}

NativeResult<std::vector<PacketPtr>> StretchEncoder::collect(bool wait) {
  std::vector<PacketPtr> out;
  while (!results_.empty()) {
    auto& [stretch, next] = results_.front();
    if (!wait && next.wait_for(std::chrono::seconds(0)) != std::future_status::ready) break;
    auto packets = next.get();
    if (!packets) return std::unexpected(packets.error());
    // Moved out first, as pop_front destroys the pair that stretch refers to.
    std::shared_ptr<Stretch> made = std::move(stretch);
    results_.pop_front();
    if (waiting_) {
      bool joins = true;
      if (!waitingPackets_.empty() && !packets->empty()) {
        auto below = CheckedAacEncoder::joinsBelowMark(*model_, *waitingPackets_.back(), *packets->front());
        if (!below) return encodingFailed(below.error());
        joins = *below;
      }
      if (joins) {
        // The packets themselves move to the caller, so a reference to the last is kept for a
        // later re-encoding that has to follow it.
        if (!waitingPackets_.empty()) given_.reset(av_packet_clone(waitingPackets_.back().get()));
        for (auto& p : waitingPackets_) out.push_back(std::move(p));
      } else {
        // The frame the two share decodes above the mark, and each encoder took it as it was:
        // one encoder over both may turn it down.
        auto both = std::make_shared<Stretch>();
        both->owns = waiting_->owns;
        both->ownsEnd = made->ownsEnd;
        both->fedFrom = waiting_->fedFrom;
        for (std::int64_t i = waiting_->fedFrom; i < made->owns; ++i) {
          both->frames.emplace_back(
              av_frame_clone(waiting_->frames[static_cast<std::size_t>(i - waiting_->fedFrom)].get()));
        }
        // Frames fed to both are taken once. If waiting_ owns 0 to 511 and made owns 512 to 1023,
        // fed from 508, the loop above took 0 to 511 and this one starts at index 4, frame 512.
        for (std::size_t i = static_cast<std::size_t>(made->owns - made->fedFrom); i < made->frames.size(); ++i) {
          both->frames.emplace_back(av_frame_clone(made->frames[i].get()));
        }
        // Nothing of waiting_ has been given yet, so these packets replace both sets, and the
        // combined stretch waits for its own next join.
        packets = encode(*both, given_.get());
        if (!packets) return std::unexpected(packets.error());
        made = std::move(both);
      }
    }
    waiting_ = std::move(made);
    waitingPackets_ = std::move(*packets);
  }
  return out;
}

NativeResult<std::vector<PacketPtr>> StretchEncoder::ready() {
  return collect(false);
}

NativeResult<std::vector<PacketPtr>> StretchEncoder::finish() {
  // With no frame pushed, results_ is empty and one empty stretch is still encoded.
  if (pushed_ > nextOwned_ || results_.empty()) dispatch(-1);
  auto out = collect(true);
  if (!out) return out;
  // No join follows the last stretch, so its packets need wait no longer.
  for (auto& p : waitingPackets_) out->push_back(std::move(p));
  waitingPackets_.clear();
  waiting_.reset();
  return out;
}

}  // namespace kovane::native::ffmpeg
