#include "platform/ffmpeg/AacEncoder.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace kovane::native::ffmpeg {

int openAacContext(AVCodecContext& encoder, const AVCodec& codec) {
  // Noise substitution and intensity stereo rebuild a band from a rough description of it: a loud
  // square-like sound (a beep, a game's music) comes back with peaks several decibels above the
  // ones it had, which no limiter ahead of the encoder can foresee. At these bit rates the plain
  // coding of those bands costs little.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "aac_pns", "0", 0);
  av_dict_set(&options, "aac_is", "0", 0);
  const int opened = avcodec_open2(&encoder, &codec, &options);
  av_dict_free(&options);
  return opened;
}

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
  if (openAacContext(*encoder, *codec) < 0) return nullptr;
  return encoder;
}

}  // namespace kovane::native::ffmpeg
