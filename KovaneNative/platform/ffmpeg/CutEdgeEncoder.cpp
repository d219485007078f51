/*
 * Turns a group of copied packets into newly encoded ones for the pictures shown around a cut.
 * Opening reads the length-prefix size and the parameter sets from the stream's header and opens
 * one decoder, which each group flushes and uses again; the encoder is opened per group, from the
 * first picture kept. Packets pass through the decoder, a filter on display times, the encoder and
 * a change from start codes to length prefixes, which gives them the form of the copied ones. A
 * pointer to the stream's parameters is kept, so the stream must outlive the object.
 */
#include "platform/ffmpeg/CutEdgeEncoder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kovane::native::ffmpeg {
namespace {

NativeError edgeFailed(const std::string& what) {
  return NativeError(ErrorCode::exportFailed, "The export failed: " + what);
}

// Big-endian, first byte highest: 01 2C gives 300. The caller checks that the bytes are there;
// more than four would not fit the result.
std::uint32_t readBig(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// Writes the size highest byte first, then the unit: 300 bytes with a four-byte prefix begin 00 00
// 01 2C.
void appendPrefixed(std::vector<std::uint8_t>& out, const std::uint8_t* nal, std::size_t size, int lengthBytes) {
  for (int i = lengthBytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  out.insert(out.end(), nal, nal + size);
}

// The parameter sets of an avcC or hvcC record, length-prefixed; false when the record is not one.
bool readParameterSets(const AVCodecParameters& parameters, int& lengthBytes, std::vector<std::uint8_t>& sets) {
  const std::uint8_t* data = parameters.extradata;
  const int size = parameters.extradata_size;
  // Both records open with version 1, while a header in Annex B form opens with a zero byte and is
  // turned away here.
  if (data == nullptr || size < 7 || data[0] != 1) return false;
  int at = 0;
  // Moves `at` past what it reads and checks the bounds before each read, so a record cut short
  // gives false. Sets appended before that stay in `sets`.
  auto take = [&](int count) -> bool {  // `count` sets of a 16-bit length and the unit
    for (int i = 0; i < count; ++i) {
      if (at + 2 > size) return false;
      const int length = static_cast<int>(readBig(data + at, 2));
      at += 2;
      if (at + length > size) return false;
      appendPrefixed(sets, data + at, static_cast<std::size_t>(length), lengthBytes);
      at += length;
    }
    return true;
  };
  if (parameters.codec_id == AV_CODEC_ID_H264) {
    // The low two bits hold the prefix size less one: 3 means four bytes.
    lengthBytes = (data[4] & 3) + 1;
    at = 6;
    // The low five bits count the sequence parameter sets. At least one byte must follow them, the
    // count of picture parameter sets read next.
    if (!take(data[5] & 0x1f) || at >= size) return false;
    const int pictureSets = data[at++];
    return take(pictureSets);
  }
  if (parameters.codec_id == AV_CODEC_ID_HEVC) {
    if (size < 23) return false;
    lengthBytes = (data[21] & 3) + 1;
    const int arrays = data[22];
    at = 23;
    for (int i = 0; i < arrays; ++i) {
      if (at + 3 > size) return false;
      // Each array has a three-byte header: a byte with the unit type, passed over here, and a
      // 16-bit count of its units.
      const int count = static_cast<int>(readBig(data + at + 1, 2));
      at += 3;
      if (!take(count)) return false;
    }
    return true;
  }
  return false;
}

// Annex B (start codes) to the length-prefixed units an MP4 track holds.
std::vector<std::uint8_t> prefixedUnits(const std::uint8_t* data, int size, int lengthBytes) {
  // With four-byte prefixes, 00 00 00 01 67 AA 00 00 01 68 becomes 00 00 00 02 67 AA 00 00 00 01
  // 68. Bytes ahead of the first start code are dropped, and data without one gives an empty
  // result.
  std::vector<std::uint8_t> out;
  auto startCode = [&](int at) { return at + 2 < size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1; };
  int at = 0;
  while (at < size && !startCode(at)) ++at;
  while (at < size) {
    const int begin = at + 3;
    int next = begin;
    while (next < size && !startCode(next)) ++next;
    // The search stops at the last three bytes of a four-byte start code, so its first zero is
    // still counted in the unit before. Trimming loses no content, since a NAL unit cannot end in
    // a zero byte.
    int end = next;
    while (end > begin && data[end - 1] == 0) --end;  // a four-byte start code's zero, or trailing zeros
    if (end > begin) appendPrefixed(out, data + begin, static_cast<std::size_t>(end - begin), lengthBytes);
    at = next;
  }
  return out;
}

}  // namespace

CutEdgeEncoder::~CutEdgeEncoder() = default;

NativeResult<std::unique_ptr<CutEdgeEncoder>> CutEdgeEncoder::open(const AVStream& stream, double frameRate) {
  const AVCodecParameters& parameters = *stream.codecpar;
  std::unique_ptr<CutEdgeEncoder> edge(new CutEdgeEncoder());
  // Done before a decoder is looked for; this also limits the codec to H.264 or HEVC, which
  // openEncoder relies on when it picks between two encoders.
  if (!readParameterSets(parameters, edge->lengthBytes_, edge->parameterSets_)) {
    return std::unexpected(edgeFailed("the video cannot be cut exactly without re-encoding it"));
  }
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (decoder == nullptr) return std::unexpected(edgeFailed("no decoder for the video"));
  edge->decoder_.reset(avcodec_alloc_context3(decoder));
  if (!edge->decoder_ || avcodec_parameters_to_context(edge->decoder_.get(), &parameters) < 0) {
    return std::unexpected(edgeFailed("out of memory"));
  }
  edge->decoder_->pkt_timebase = stream.time_base;
  edge->decoder_->thread_count = 0;
  if (const int r = avcodec_open2(edge->decoder_.get(), decoder, nullptr); r < 0) {
    return std::unexpected(edgeFailed("the video could not be decoded: " + errorText(r)));
  }
  edge->codec_ = parameters.codec_id;
  edge->timeBase_ = stream.time_base;
  // Borrowed, not copied: openEncoder reads the colour description through it later.
  edge->parameters_ = &parameters;
  // A rate of zero or less leaves the default of 30/1. The conversion finds a close fraction, so
  // 30000.0 / 1001 comes back as 30000/1001.
  if (frameRate > 0) edge->frameRate_ = av_d2q(frameRate, 100000);
  return edge;
}

NativeResult<std::vector<FramePtr>> CutEdgeEncoder::decode(const std::vector<PacketPtr>& group) {
  // The call before ended by draining the decoder, which then accepts no packets until it is
  // flushed. The flush also drops reference pictures of the earlier group.
  avcodec_flush_buffers(decoder_.get());
  std::vector<FramePtr> frames;
  auto receive = [&]() -> NativeStatus {
    for (;;) {
      FramePtr frame(av_frame_alloc());
      if (!frame) return std::unexpected(edgeFailed("out of memory"));
      const int r = avcodec_receive_frame(decoder_.get(), frame.get());
      // Needing more input and being fully drained both end the loop as success, so one lambda
      // serves during the group and after it.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return std::unexpected(edgeFailed("the video could not be decoded: " + errorText(r)));
      frame->pts = frame->best_effort_timestamp;
      // A picture without any usable time is left out, because the filter in encodeGroup could not
      // place it.
      if (frame->pts != AV_NOPTS_VALUE) frames.push_back(std::move(frame));
    }
  };
  for (const auto& packet : group) {
    int r = avcodec_send_packet(decoder_.get(), packet.get());
    // A full decoder refuses the packet without taking it, so its pictures are collected and the
    // same packet is sent again.
    while (r == AVERROR(EAGAIN)) {
      if (auto ok = receive(); !ok) return std::unexpected(ok.error());
      r = avcodec_send_packet(decoder_.get(), packet.get());
    }
    if (r < 0) return std::unexpected(edgeFailed("the video could not be decoded: " + errorText(r)));
    if (auto ok = receive(); !ok) return std::unexpected(ok.error());
  }
  // The null packet makes the decoder give up the pictures it still holds back for reordering or
  // threading.
  avcodec_send_packet(decoder_.get(), nullptr);
  if (auto ok = receive(); !ok) return std::unexpected(ok.error());
  std::stable_sort(frames.begin(), frames.end(), [](const FramePtr& a, const FramePtr& b) { return a->pts < b->pts; });
  return frames;
}

NativeResult<CodecContextPtr> CutEdgeEncoder::openEncoder(const AVFrame& first) const {
  const char* name = codec_ == AV_CODEC_ID_HEVC ? "libx265" : "libx264";
  const AVCodec* encoder = avcodec_find_encoder_by_name(name);
  if (encoder == nullptr) return std::unexpected(edgeFailed(std::string("no ") + name + " encoder"));
  CodecContextPtr context(avcodec_alloc_context3(encoder));
  if (!context) return std::unexpected(edgeFailed("out of memory"));
  AVCodecContext& c = *context;
  c.width = first.width;
  c.height = first.height;
  c.pix_fmt = static_cast<AVPixelFormat>(first.format);
  c.sample_aspect_ratio = first.sample_aspect_ratio;
  // The stream's own time base lets picture times pass through the encoder without rescaling.
  c.time_base = timeBase_;
  c.framerate = frameRate_;
  c.color_primaries = parameters_->color_primaries;
  c.color_trc = parameters_->color_trc;
  c.colorspace = parameters_->color_space;
  c.color_range = parameters_->color_range;
  c.max_b_frames = 0;  // pictures leave in display order, so the copied ones' times stay valid around them
  // Longer than a group is expected to be, so that key frames come from encodeGroup's request for
  // the first picture and not from a regular interval.
  c.gop_size = 100000;
  c.thread_count = 0;
  // No global header: the parameter sets go in-band, before the first picture.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "veryfast", 0);
  av_dict_set(&options, "crf", "16", 0);  // a few pictures next to copied ones: close to the source
  if (codec_ == AV_CODEC_ID_HEVC) av_dict_set(&options, "x265-params", "log-level=error:bframes=0", 0);
  const int r = avcodec_open2(&c, encoder, &options);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
  // not opening worked.
  av_dict_free(&options);
  if (r < 0) return std::unexpected(edgeFailed("the pictures at a cut could not be encoded: " + errorText(r)));
  return context;
}

NativeResult<std::vector<PacketPtr>> CutEdgeEncoder::encodeGroup(const std::vector<PacketPtr>& group, std::int64_t from,
                                                                 std::int64_t to, std::int64_t groupEnd) {
  auto decoded = decode(group);
  if (!decoded) return std::unexpected(decoded.error());
  std::vector<FramePtr>& frames = *decoded;
  std::vector<PacketPtr> out;
  CodecContextPtr encoder;
  std::vector<std::int64_t> starts;  // the output times of the encoded pictures, in order
  // Takes every packet the encoder has ready. Parameter sets the encoder put in-band are units
  // like the others and get the same prefixes.
  auto drain = [&]() -> NativeStatus {
    for (;;) {
      PacketPtr packet(av_packet_alloc());
      if (!packet) return std::unexpected(edgeFailed("out of memory"));
      const int r = avcodec_receive_packet(encoder.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return std::unexpected(edgeFailed("the pictures at a cut could not be encoded: " + errorText(r)));
      std::vector<std::uint8_t> units = prefixedUnits(packet->data, packet->size, lengthBytes_);
      PacketPtr stored(av_packet_alloc());
      if (!stored || av_new_packet(stored.get(), static_cast<int>(units.size())) < 0) {
        return std::unexpected(edgeFailed("out of memory"));
      }
      std::memcpy(stored->data, units.data(), units.size());
      stored->pts = packet->pts;
      // Valid only because the encoder makes no B-frames, so decoding order is display order.
      stored->dts = packet->pts;
      stored->flags = packet->flags & AV_PKT_FLAG_KEY;
      out.push_back(std::move(stored));
    }
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    AVFrame& frame = *frames[i];
    // Picture times 0, 10 and 20 with groupEnd 30, cut to [15, 25): the first ends at 10 and is
    // skipped, the second lasts until 20 and is moved to 15, the third is kept at 20.
    const std::int64_t shownUntil = i + 1 < frames.size() ? frames[i + 1]->pts : groupEnd;
    if (frame.pts >= to || shownUntil <= from) continue;
    if (!encoder) {
      auto opened = openEncoder(frame);
      if (!opened) return std::unexpected(opened.error());
      encoder = std::move(*opened);
    }
    frame.pts = std::max(frame.pts, from);
    // The first picture must decode without anything before it. The others have their type
    // cleared, since the one left by the decoder would ask the encoder for the same type again.
    frame.pict_type = starts.empty() ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame.key_frame = starts.empty() ? 1 : 0;
    starts.push_back(frame.pts);
    if (const int r = avcodec_send_frame(encoder.get(), &frame); r < 0) {
      return std::unexpected(edgeFailed("the pictures at a cut could not be encoded: " + errorText(r)));
    }
    if (auto ok = drain(); !ok) return std::unexpected(ok.error());
  }
  // No picture is shown within the range: an empty list, not an error.
  if (!encoder) return out;
  // The encoder looks ahead and may still hold pictures; the null frame brings them out before
  // durations are worked out.
  avcodec_send_frame(encoder.get(), nullptr);
  if (auto ok = drain(); !ok) return std::unexpected(ok.error());
  // Each picture lasts to the next; the last to the end of what it shows, within [from, to).
  const std::int64_t last = std::min(to, groupEnd);
  // Going on with the example above, packets at 15 and 20 last 5 each, the second ending at
  // min(25, 30). At least one tick is given.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::int64_t next = i + 1 < out.size() ? out[i + 1]->pts : last;
    out[i]->duration = std::max<std::int64_t>(1, next - out[i]->pts);
  }
  return out;
}

// The key frame must use the stream's own length-prefix size, as the stored sets do; both are
// joined without conversion. The sets come first because a decoder needs them before the pictures
// that refer to them.
NativeResult<PacketPtr> CutEdgeEncoder::withOwnParameterSets(const AVPacket& key) const {
  PacketPtr packet(av_packet_alloc());
  const auto size = parameterSets_.size() + static_cast<std::size_t>(key.size);
  if (!packet || av_new_packet(packet.get(), static_cast<int>(size)) < 0) {
    return std::unexpected(edgeFailed("out of memory"));
  }
  std::memcpy(packet->data, parameterSets_.data(), parameterSets_.size());
  std::memcpy(packet->data + parameterSets_.size(), key.data, static_cast<std::size_t>(key.size));
  // Copies times, flags and side data but not the payload, so the joined bytes stay.
  if (av_packet_copy_props(packet.get(), &key) < 0) return std::unexpected(edgeFailed("out of memory"));
  return packet;
}

}  // namespace kovane::native::ffmpeg
