#pragma once

// The pictures at the edge of a cut in a copied movie, encoded anew in the movie's own codec so
// they can sit between its copied packets: a copied picture can only start at a key frame, so the
// pictures from a cut to the next key frame (and, where B-frames make the copied ones depend on
// pictures past the cut, from the last key frame to the cut) are decoded and encoded again. The
// new pictures carry their parameter sets in-band; the first copied key frame after them gets the
// movie's own sets back in-band, so every decoder switches at the key frames. H.264 and HEVC.
// Used by one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

class CutEdgeEncoder {
 public:
  // ExportFailed when the stream's codec cannot be encoded here or its header cannot be read.
  static NativeResult<std::unique_ptr<CutEdgeEncoder>> open(const AVStream& stream, double frameRate);
  ~CutEdgeEncoder();
  CutEdgeEncoder(const CutEdgeEncoder&) = delete;
  CutEdgeEncoder& operator=(const CutEdgeEncoder&) = delete;

  // Decodes one group of pictures (its packets in decoding order, a key frame first) and encodes
  // every picture shown during part of [from, to), the first moved to `from` when it starts
  // earlier; `groupEnd` is where the group's last picture stops showing. Times are in the
  // stream's time base. The packets come out in order with dts = pts and their durations.
  NativeResult<std::vector<PacketPtr>> encodeGroup(const std::vector<PacketPtr>& group, std::int64_t from,
                                                   std::int64_t to, std::int64_t groupEnd);

  // A copied key frame with the stream's own parameter sets put before its pictures.
  NativeResult<PacketPtr> withOwnParameterSets(const AVPacket& key) const;

 private:
  CutEdgeEncoder() = default;
  NativeResult<std::vector<FramePtr>> decode(const std::vector<PacketPtr>& group);
  NativeResult<CodecContextPtr> openEncoder(const AVFrame& first) const;

  CodecContextPtr decoder_;
  AVCodecID codec_ = AV_CODEC_ID_NONE;
  AVRational timeBase_{1, 1};
  AVRational frameRate_{30, 1};
  const AVCodecParameters* parameters_ = nullptr;
  int lengthBytes_ = 4;                      // the size of each NAL unit's length prefix
  std::vector<std::uint8_t> parameterSets_;  // length-prefixed, ready to put before a key frame
};

}  // namespace kovane::native::ffmpeg
