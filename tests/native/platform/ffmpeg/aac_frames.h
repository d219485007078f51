#pragma once

// Sound in and out of the AAC encoders under test: interleaved stereo cut into the encoder's
// planar frames, and packets decoded back the way a player decodes them (nothing when the decoder
// refuses them).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "native/loud_sounds.h"
#include "platform/ffmpeg/AacEncoder.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::testing {

// The sound in the encoder's frames: planar float, 1024 samples (the last shorter).
inline std::vector<ffmpeg::FramePtr> aacFramesOf(const Stereo& sound) {
  std::vector<ffmpeg::FramePtr> frames;
  const int total = static_cast<int>(sound.size() / 2);
  for (int start = 0; start < total; start += 1024) {
    ffmpeg::FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kLoudRate;
    av_channel_layout_default(&frame->ch_layout, 2);
    frame->nb_samples = std::min(1024, total - start);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
    for (int c = 0; c < 2; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
      for (int i = 0; i < frame->nb_samples; ++i) plane[i] = sound[static_cast<std::size_t>(start + i) * 2 + c];
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// What a player decodes of the packets: both channels, interleaved.
inline Stereo decodeStereo(const std::vector<ffmpeg::PacketPtr>& packets, std::int64_t bitRate) {
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  ffmpeg::CodecContextPtr model = ffmpeg::openAacEncoder(kLoudRate, stereo, bitRate, true);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  decoder->sample_rate = kLoudRate;
  av_channel_layout_default(&decoder->ch_layout, 2);
  decoder->extradata = static_cast<std::uint8_t*>(av_mallocz(model->extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(decoder->extradata, model->extradata, model->extradata_size);
  decoder->extradata_size = model->extradata_size;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return {};
  Stereo out;
  ffmpeg::FramePtr frame(av_frame_alloc());
  for (const auto& packet : packets) {
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0) return {};
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < 2; ++c) out.push_back(reinterpret_cast<const float*>(frame->extended_data[c])[i]);
      }
      av_frame_unref(frame.get());
    }
  }
  return out;
}

inline double peakOf(const Stereo& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

}  // namespace kovane::native::testing
