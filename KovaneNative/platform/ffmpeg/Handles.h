#pragma once

// Owners for FFmpeg handles, in one place for every reader and writer of media. Only files under
// platform/ffmpeg include this (it brings the FFmpeg headers with it); others see the forward
// declarations of MovieFrame.h, whose FramePtr owns frames.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/NativeError.h"

#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::ffmpeg {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrFree {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
// An output context and the file it writes: closes the file, then frees the context.
struct OutputFormatFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb != nullptr && (c->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
// Closes an input container, and the file it reads through when openInput opened it.
struct InputFormatFree {
  void operator()(AVFormatContext* c) const;
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatFree>;

// A stream time in seconds.
inline double secondsOf(std::int64_t value, AVRational base) {
  return static_cast<double>(value) * av_q2d(base);
}

// av_err2str as a std::string.
inline std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// How far the streams are read before the file is handed back: probed by decoding a few packets
// (every fact filled in), or taken from the container's header alone when it already names the
// video's codec, size, start and duration (a decoder of the caller's own needs no more).
enum class StreamFacts { Probe, HeaderWhenComplete };

// The container opened and its streams read; IoError "{failure}{reason}" when it cannot be.
NativeResult<InputFormatPtr> openInput(const std::filesystem::path& path, std::string_view failure,
                                       StreamFacts facts = StreamFacts::Probe);

// A file's video opened for reading pictures: the container from its header, its best video
// stream and a decoder on `threads` threads. IoError "The video could not be read: {reason}" or
// "A frame could not be extracted: {reason}" when it cannot be.
struct VideoDecoding {
  InputFormatPtr input;
  int index = -1;
  AVStream* stream = nullptr;
  CodecContextPtr codec;
};
NativeResult<VideoDecoding> openVideoDecoding(const std::filesystem::path& path, int threads);

}  // namespace kovane::native::ffmpeg
