#pragma once

// The AAC encoder for sound the program mixed. It decodes every packet it makes, and where a
// player would hear the sound above full scale it turns that stretch down a little and encodes
// again from a few frames before it. The peak limiter ahead leaves the encoder room, but the
// encoder's own error cannot be foreseen from the sound it is given: it grows as the bit rate
// falls and on dense sound (square waves, several loud sounds at once), and now and then one frame
// comes back several decibels louder than it went in. Sound that decodes below the mark comes out
// exactly as one plain encoder makes it, and so does a frame louder than the limiter ahead lets
// sound be (`limitedTo`) between two such frames: one sound passed through as it came (a
// recording's system sound before the microphone is switched on), which may stay as it is, and
// which, at full scale, would have nearly every packet encoded again, slower than the sound comes
// in. Each packet spans two frames, so a frame decodes with the frames beside it: one beside a
// frame that came limited (the last of one sound before a second joins it) is checked as that one.
//
// Packets are handed on some frames late, once nothing that follows can send the encoder back over
// them. Owned by one thread.

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

class CheckedAacEncoder {
 public:
  // The loudest sample a decoded packet may hold: 0.2 dB under full scale, the 0.1 dB the program
  // keeps to and as much again for decoders that round otherwise than FFmpeg's.
  static const float kMark;

  // Which frames this encoder answers for, by their place in the whole sound (frame i starts at
  // sample i * frame_size). It may turn them down and checks how they decode, and it gives the
  // packets from the one before `from` (which carries the first half of frame `from`) to the one
  // before `to`. Frames pushed before `from` only lead the encoder in; those from `to - 1` on are
  // another encoder's to change, and this one only looks ahead into them.
  struct Span {
    std::int64_t firstFrame = 0;  // the place of the first frame pushed
    std::int64_t from = 0;
    std::int64_t to = std::numeric_limits<std::int64_t>::max();
    // The packet another encoder made before the first of these (packet from - 2): with it, the
    // frame the two share (from - 1) is checked too, and coded otherwise where it goes over.
    const AVPacket* before = nullptr;
  };

  // Null when FFmpeg has no AAC encoder or decoder, or refuses the settings. A frame with a sample
  // louder than `limitedTo` did not come out of the limiter ahead, and is not checked unless a frame
  // beside it did. Without a span it answers for the whole sound.
  static std::unique_ptr<CheckedAacEncoder> open(int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate,
                                                 bool globalHeader, float limitedTo);
  static std::unique_ptr<CheckedAacEncoder> open(int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate,
                                                 bool globalHeader, float limitedTo, Span span);
  ~CheckedAacEncoder();
  CheckedAacEncoder(const CheckedAacEncoder&) = delete;
  CheckedAacEncoder& operator=(const CheckedAacEncoder&) = delete;

  // An encoder set up as every one this uses: the track's parameters and time base (one sample).
  const AVCodecContext& model() const { return *model_; }

  // The next frame, model().frame_size samples of planar float (the last may be shorter). The
  // frame is copied: the caller may reuse it.
  NativeStatus push(const AVFrame& frame);
  // The packets settled so far, in order; timed as one encoder times them.
  NativeResult<std::vector<PacketPtr>> ready();
  // Encodes what is left and gives every packet not given yet.
  NativeResult<std::vector<PacketPtr>> finish();

  // How often a stretch was encoded again.
  int reencoded() const { return reencoded_; }

  // Whether the frame that two packets of different encoders share decodes at or below kMark:
  // `before` is the one's last packet, `first` the other's first.
  static NativeResult<bool> joinsBelowMark(const AVCodecContext& model, const AVPacket& before, const AVPacket& first);

 private:
  CheckedAacEncoder(CodecContextPtr model, int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate,
                    bool globalHeader, float limitedTo, Span span);

  NativeStatus advance();
  NativeStatus restart(std::int64_t from);
  NativeResult<std::optional<std::int64_t>> feed();
  NativeResult<std::optional<std::int64_t>> collect();
  std::optional<std::int64_t> turnDown(std::int64_t region, float peak);
  NativeResult<float> decodedPeak(const AVPacket& packet);
  void settle(std::int64_t upTo);
  AVFrame* frameAt(std::int64_t index) const;
  // Whether the decoded frame is this encoder's to hold at the mark.
  bool cameLimited(std::int64_t index) const;

  CodecContextPtr model_;
  const int sampleRate_;
  AVChannelLayout layout_{};
  const std::int64_t bitRate_;
  const bool globalHeader_;
  const float limitedTo_;
  const Span span_;
  const std::int64_t frameSize_;

  std::deque<FramePtr> frames_;  // from frame framesFrom_ on, turned down where it was needed
  std::deque<bool> limited_;     // per frame of them: whether it came as the limiter gives a mix
  std::int64_t framesFrom_;
  std::int64_t pushedTo_;  // one past the last frame pushed
  bool finishing_ = false;

  CodecContextPtr encoder_;  // the run that makes packets from runFrom_ on
  CodecContextPtr decoder_;
  std::int64_t runFrom_ = 0;
  std::int64_t checkFrom_ = 0;  // the first packet whose decoded frame the run can read whole
  std::int64_t fed_ = 0;        // the next frame the run is given
  bool flushed_ = false;

  std::deque<PacketPtr> held_;  // made but not yet settled, from packet heldFrom_ on
  std::int64_t heldFrom_ = 0;
  PacketPtr lastSettled_;  // the packet before heldFrom_, which the decoder starts from
  std::vector<PacketPtr> settled_;
  std::map<std::int64_t, int> tries_;  // stretches encoded again, by the packet that went over
  std::int64_t longerLeadIn_ = 0;      // frames more for the next run's lead-in
  FramePtr decoded_;
  PacketPtr packet_;
  int reencoded_ = 0;
};

}  // namespace kovane::native::ffmpeg
