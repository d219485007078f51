/*
 * Finds the sound tracks of a file that hold at least one non-zero sample. Every sound stream gets
 * its own decoder, and the other streams are discarded. Packets are read in file order and decoded
 * until a frame with sound turns up, after which that stream's packets are passed over. Reading
 * stops once all tracks have been heard or the file ends, and tracks still silent by then are
 * flushed for frames their decoders hold back.
 */
#include "platform/ffmpeg/SoundScan.h"

#include <map>

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {
namespace {

// Whether any sample of the frame is not zero (minus zero counts as zero).
bool heard(const AVFrame& frame) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  // Planar sound has one plane per channel, packed sound a single plane with the channels
  // interleaved. For 1024 stereo samples that is 2 planes of 1024 values or 1 plane of 2048.
  const int planes = planar ? frame.ch_layout.nb_channels : 1;
  const std::size_t count = static_cast<std::size_t>(frame.nb_samples) * (planar ? 1 : frame.ch_layout.nb_channels);
  for (int p = 0; p < planes; ++p) {
    const std::uint8_t* data = frame.extended_data[p];
    // The packed equivalent lets planar and interleaved variants share a case.
    switch (av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_FLT:
        for (std::size_t i = 0; i < count; ++i) {
          // Compared as a number, not as bytes, because minus zero has its sign bit set. NaN
          // compares unequal to zero and so counts as sound.
          if (reinterpret_cast<const float*>(data)[i] != 0.0f) return true;
        }
        break;
      case AV_SAMPLE_FMT_DBL:
        for (std::size_t i = 0; i < count; ++i) {
          if (reinterpret_cast<const double*>(data)[i] != 0.0) return true;
        }
        break;
      case AV_SAMPLE_FMT_U8:
        for (std::size_t i = 0; i < count; ++i) {
          // Unsigned 8-bit samples are centred on 128, so silence is 0x80 and a zero byte is full
          // swing.
          if (data[i] != 0x80) return true;
        }
        break;
      default: {  // signed integers: silence is all zero bytes
        const std::size_t bytes = count * static_cast<std::size_t>(av_get_bytes_per_sample(format));
        for (std::size_t i = 0; i < bytes; ++i) {
          if (data[i] != 0) return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

NativeResult<std::set<int>> soundingStreams(const std::filesystem::path& path) {
  auto opened = openInput(path, "The audio tracks could not be read: ");
  if (!opened) return std::unexpected(opened.error());
  AVFormatContext& input = **opened;
  std::map<int, CodecContextPtr> listening;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    AVStream& stream = *input.streams[i];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
      stream.discard = AVDISCARD_ALL;
      continue;
    }
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    // One track without a working decoder fails the whole scan, not just that track.
    if (codec == nullptr || !decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
      return fail(ErrorCode::ioError, "The audio tracks could not be read: no decoder for a sound track");
    }
    listening.emplace(static_cast<int>(i), std::move(decoder));
  }
  std::set<int> sounding;
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  auto listen = [&](int stream, const AVPacket* p) -> NativeStatus {
    AVCodecContext* decoder = listening.at(stream).get();
    if (const int sent = avcodec_send_packet(decoder, p); sent < 0 && sent != AVERROR_EOF) {
      // A damaged packet is not sound; the merge reads the track again anyway.
      return {};
    }
    for (;;) {
      const int code = avcodec_receive_frame(decoder, frame.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return fail(ErrorCode::ioError, "The audio tracks could not be read: " + errorText(code));
      const bool loud = heard(*frame);
      av_frame_unref(frame.get());
      // Returning here can leave frames in the decoder, which is harmless only because neither
      // loop below feeds a sounding stream again.
      if (loud) {
        sounding.insert(stream);
        return {};
      }
    }
  };
  // Without sound streams this is 0 < 0, so nothing is read and the set comes back empty.
  while (sounding.size() < listening.size()) {
    const int code = av_read_frame(&input, packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return fail(ErrorCode::ioError, "The audio tracks could not be read: " + errorText(code));
    const int stream = packet->stream_index;
    if (listening.contains(stream) && !sounding.contains(stream)) {
      if (auto ok = listen(stream, packet.get()); !ok) return std::unexpected(ok.error());
    }
    av_packet_unref(packet.get());
  }
  for (const auto& [stream, decoder] : listening) {
    if (!sounding.contains(stream)) {
      // A null packet starts the decoder's drain, so sound in its last delayed frames still
      // counts.
      if (auto ok = listen(stream, nullptr); !ok) return std::unexpected(ok.error());
    }
  }
  return sounding;
}

}  // namespace kovane::native::ffmpeg
