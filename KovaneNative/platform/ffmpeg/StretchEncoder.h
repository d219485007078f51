#pragma once

// A long mix encoded as AAC on several threads at once. The sound is cut into stretches of about
// ten seconds; each is encoded by an encoder of its own that starts a few frames early and runs a
// few frames on, so that at the joins it makes the choices one encoder would (its window shapes
// settle on the same sound), and keeps only the packets of its own stretch. Each checks what a
// player will decode of its stretch (CheckedAacEncoder); the frame two stretches share is checked
// as the stretches come in (a stretch's packets wait for the next one), and where it goes over the
// two are encoded again as one, whose encoder may then turn that frame down. The packets come out
// in order, timed as one encoder would time them. Owned and fed by one thread; the encoding runs
// on threads of its own, joined when it is dropped.

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "bridge/NativeError.h"
#include "capture/BoundedQueue.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

class StretchEncoder {
 public:
  // Frames a stretch owns, and how many before and after it its encoder is also given.
  static constexpr std::int64_t kStretchFrames = 512;
  static constexpr std::int64_t kLeadIn = 4;
  static constexpr std::int64_t kRunOn = 2;

  // Encodes at `sampleRate` in `layout`; null when FFmpeg has no AAC encoder or refuses them.
  // `limitedTo`: the loudest sample of a frame whose decoded peaks are checked.
  static std::unique_ptr<StretchEncoder> open(int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate,
                                              bool globalHeader, float limitedTo,
                                              std::int64_t stretchFrames = kStretchFrames);
  ~StretchEncoder();
  StretchEncoder(const StretchEncoder&) = delete;
  StretchEncoder& operator=(const StretchEncoder&) = delete;

  // An encoder set up as every stretch's: for the track's parameters and time base (one sample).
  const AVCodecContext& model() const { return *model_; }

  // The next frame of the mix, model().frame_size samples (the last may be shorter) in the
  // encoder's sample format; its time is its place in the sequence.
  void push(FramePtr frame);
  // The packets of the stretches encoded so far, in order; waits for none.
  NativeResult<std::vector<PacketPtr>> ready();
  // Encodes what is left and gives every packet not given yet, in order.
  NativeResult<std::vector<PacketPtr>> finish();

 private:
  struct Stretch {
    std::int64_t owns = 0;      // the first frame it owns
    std::int64_t ownsEnd = -1;  // one past its last, -1: the rest (the last stretch)
    std::int64_t fedFrom = 0;   // the first frame its encoder is given
    std::vector<FramePtr> frames;
    std::promise<NativeResult<std::vector<PacketPtr>>> packets;
  };

  StretchEncoder(CodecContextPtr model, int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate,
                 bool globalHeader, float limitedTo, std::int64_t stretchFrames);
  void dispatch(std::int64_t ownsEnd);
  NativeResult<std::vector<PacketPtr>> encode(const Stretch& stretch, const AVPacket* before = nullptr) const;
  NativeResult<std::vector<PacketPtr>> collect(bool wait);

  CodecContextPtr model_;
  const int sampleRate_;
  AVChannelLayout layout_{};
  const std::int64_t bitRate_;
  const bool globalHeader_;
  const float limitedTo_;
  const std::int64_t stretchFrames_;
  std::deque<FramePtr> frames_;  // from frame framesFrom_ on
  std::int64_t framesFrom_ = 0;
  std::int64_t pushed_ = 0;
  std::int64_t nextOwned_ = 0;
  // Stretches in order with what they will have made; each keeps its frames until the join after
  // it is checked.
  std::deque<std::pair<std::shared_ptr<Stretch>, std::future<NativeResult<std::vector<PacketPtr>>>>> results_;
  std::shared_ptr<Stretch> waiting_;  // the last stretch encoded, given once the join after it is checked
  std::vector<PacketPtr> waitingPackets_;
  PacketPtr given_;  // the last packet given, which the waiting stretch follows
  capture::BoundedQueue<std::shared_ptr<Stretch>> work_;
  std::vector<std::jthread> workers_;
};

}  // namespace kovane::native::ffmpeg
