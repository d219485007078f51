#include "platform/ffmpeg/AacEncoder.h"

namespace kovane::native::ffmpeg {

CodecContextPtr openAacEncoder(int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate, bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return nullptr;
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) return nullptr;
  encoder->sample_rate = sampleRate;
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  if (av_channel_layout_copy(&encoder->ch_layout, &layout) < 0) return nullptr;
  encoder->bit_rate = bitRate;
  encoder->time_base = AVRational{1, sampleRate};
  if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return nullptr;
  return encoder;
}

}  // namespace kovane::native::ffmpeg
