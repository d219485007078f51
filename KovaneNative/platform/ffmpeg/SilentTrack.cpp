/*
 * Encodes silence as AAC, either straight into a stream of an open muxer or into a list of raw
 * packets. Both ways set up an encoder with one reusable silent frame, send that frame repeatedly
 * with a rising sample position, and collect the packets the encoder gives back. The muxer way
 * flushes the encoder to get its last packets; the list way just keeps feeding it until enough
 * packets have come out.
 */
#include "platform/ffmpeg/SilentTrack.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/ffmpeg/AacEncoder.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kDefaultRate = 48000;
constexpr std::int64_t kDefaultBitRate = 160000;

// Gives a bare std::unexpected, so the same helper serves functions returning NativeStatus and
// NativeResult.
std::unexpected<NativeError> failed(const std::string& reason) {
  return fail(ErrorCode::internal, "The silent sound track could not be written: " + reason);
}

// A new AAC encoder and a frame of silence to give it.
struct SilenceEncoder {
  CodecContextPtr encoder;
  FramePtr frame{av_frame_alloc()};
  PacketPtr packet{av_packet_alloc()};

  // Returns the reason for a failure, or nullopt when ready. The frame's format and layout are
  // taken from the opened encoder, and its samples are filled once here: later sends change only
  // its time and length.
  std::optional<std::string> open(int rate, const AVChannelLayout& layout, std::int64_t bitRate, bool globalHeader) {
    encoder = openAacEncoder(rate, layout, bitRate, globalHeader);
    if (!encoder) return "no AAC encoder";
    if (!frame || !packet) return "out of memory";
    frame->format = encoder->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    frame->nb_samples = frameSize();
    if (av_frame_get_buffer(frame.get(), 0) < 0) return "out of memory";
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(frame->format));
    return std::nullopt;
  }

  // An encoder that reports 0 sets no fixed frame size, so 1024 samples are used. Valid only after
  // the encoder has opened.
  int frameSize() const { return encoder->frame_size > 0 ? encoder->frame_size : 1024; }
};

}  // namespace

NativeStatus writeSilentTrack(AVFormatContext& output, int streamIndex, std::int64_t fromMicros,
                              std::int64_t endMicros) {
  // The index must name an existing stream, and the output's header must already be written, since
  // packets go out in the stream's final time base.
  AVStream& stream = *output.streams[streamIndex];
  const AVCodecParameters& track = *stream.codecpar;
  const int rate = track.sample_rate > 0 ? track.sample_rate : kDefaultRate;
  AVChannelLayout layout{};
  if (track.ch_layout.nb_channels > 0) {
    av_channel_layout_copy(&layout, &track.ch_layout);
  } else {
    av_channel_layout_default(&layout, 2);
  }
  SilenceEncoder silence;
  const auto refused = silence.open(rate, layout, track.bit_rate > 0 ? track.bit_rate : kDefaultBitRate,
                                    (output.oformat->flags & AVFMT_GLOBALHEADER) != 0);
  av_channel_layout_uninit(&layout);
  if (refused) return failed(*refused);
  AVCodecContext* encoder = silence.encoder.get();
  AVFrame* frame = silence.frame.get();
  AVPacket* packet = silence.packet.get();

  // A track's first packet starts before 0 by the encoder's priming, which the movie skips. Silence
  // after sound already there is moved past the priming instead (it decodes to silence as well),
  // so it starts where that sound ends, and is that much shorter.
  const std::int64_t first = av_rescale(std::max<std::int64_t>(fromMicros, 0), rate, 1000000);
  // For sound ending at 2 s and a movie ending at 3 s, at 48000 Hz with 1024 samples of priming:
  // first is 96000, shift 1024 and total 142976. The first packet, at 96000 - 1024, is moved to
  // 96000, and the last sample ends at 144000, which is 3 s.
  const std::int64_t shift = first > 0 ? encoder->initial_padding : 0;
  auto drain = [&]() -> NativeStatus {
    for (;;) {
      const int code = avcodec_receive_packet(encoder, packet);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return failed(errorText(code));
      packet->stream_index = streamIndex;
      // The shift counts samples, so it is added before the times are converted to the stream's
      // time base.
      packet->pts += shift;
      packet->dts += shift;
      av_packet_rescale_ts(packet, encoder->time_base, stream.time_base);
      // The muxer takes over the packet's data and leaves the packet blank, so it can be received
      // into again without an unref.
      if (const int written = av_interleaved_write_frame(&output, packet); written < 0) {
        return failed(errorText(written));
      }
    }
  };
  const std::int64_t total = av_rescale(std::max<std::int64_t>(endMicros, 0), rate, 1000000) - shift;
  const int full = frame->nb_samples;
  for (std::int64_t at = first; at < total; at += full) {
    // The last frame stops at the end; the encoder takes a short last frame.
    frame->nb_samples = static_cast<int>(std::min<std::int64_t>(full, total - at));
    frame->pts = at;
    if (const int code = avcodec_send_frame(encoder, frame); code < 0) return failed(errorText(code));
    if (auto done = drain(); !done) return done;
  }
  // A null frame tells the encoder that no more input comes, which releases the packets it still
  // holds. When the start is not before the end, the loop above has sent nothing.
  if (const int code = avcodec_send_frame(encoder, nullptr); code < 0) return failed(errorText(code));
  return drain();
}

NativeResult<std::vector<std::vector<std::uint8_t>>> silentAacPackets(int sampleRate, int channels,
                                                                      std::int64_t count) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, std::max(channels, 1));
  SilenceEncoder silence;
  const auto refused = silence.open(sampleRate, layout, kDefaultBitRate, true);
  av_channel_layout_uninit(&layout);
  if (refused) return failed(*refused);
  std::vector<std::vector<std::uint8_t>> packets;
  // Counts packets received rather than frames sent, because the encoder may hold back its first
  // ones. A count of 0 or less gives an empty list.
  for (std::int64_t at = 0; static_cast<std::int64_t>(packets.size()) < count; at += silence.frameSize()) {
    silence.frame->pts = at;
    if (const int code = avcodec_send_frame(silence.encoder.get(), silence.frame.get()); code < 0) {
      return failed(errorText(code));
    }
    for (;;) {
      const int code = avcodec_receive_packet(silence.encoder.get(), silence.packet.get());
      if (code == AVERROR(EAGAIN)) break;
      if (code < 0) return failed(errorText(code));
      const AVPacket& p = *silence.packet;
      // One send can yield more packets than are still wanted; the surplus is dropped.
      if (static_cast<std::int64_t>(packets.size()) < count) packets.emplace_back(p.data, p.data + p.size);
      av_packet_unref(silence.packet.get());
    }
  }
  return packets;
}

}  // namespace kovane::native::ffmpeg
