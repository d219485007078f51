#include "platform/ffmpeg/FrameSeries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/ImageScale.h"
#include "platform/ffmpeg/InputOpening.h"

namespace kovane::native::ffmpeg {
namespace {

// A time this far beyond the pictures decoded is reached by a seek rather than by decoding on.
constexpr double kSeekAhead = 5.0;

}  // namespace

NativeStatus decodeFrameSeries(const std::filesystem::path& path, const std::vector<double>& times, int maxWidth,
                               int maxHeight,
                               const std::function<void(std::size_t, const image::RgbImage&)>& onPicture) {
  if (times.empty()) return {};
  // Many pictures in a row: a second decoding thread pays for its start; more would take cores
  // the editor's own playback needs.
  auto opened = openVideoDecoding(path, 2);
  if (!opened) return std::unexpected(opened.error());
  auto& [input, index, stream, codec] = *opened;
  const auto frameFailed = [](std::string reason) {
    return fail(ErrorCode::ioError, "A frame could not be extracted: " + reason);
  };
  const double startOffset =
      stream->start_time != AV_NOPTS_VALUE ? secondsOf(stream->start_time, stream->time_base) : 0.0;
  const auto seekTo = [&](double seconds) {
    const auto timestamp = static_cast<std::int64_t>((seconds + startOffset) / av_q2d(stream->time_base));
    // A failed seek leaves the reader where it was, which still finds the pictures by decoding on.
    if (av_seek_frame(input.get(), index, timestamp, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(codec.get());
  };
  if (times.front() > 0) seekTo(times.front());

  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  FramePtr last(av_frame_alloc());
  if (!packet || !frame || !last) return frameFailed("out of memory");
  SwsPtr scaler;
  image::RgbImage out;
  bool haveLast = false;
  std::size_t next = 0;
  // The time a seek was last made for: a keyframe far before it must not seek again.
  std::size_t soughtFor = 0;

  // Hands the last picture decoded to every time up to `until`.
  const auto handOut = [&](double until) -> NativeStatus {
    while (next < times.size() && times[next] <= until) {
      if (!scaler) {
        const double scale =
            std::min({1.0, static_cast<double>(maxWidth) / last->width, static_cast<double>(maxHeight) / last->height});
        out.width = std::max(1, static_cast<int>(std::lround(last->width * scale)));
        out.height = std::max(1, static_cast<int>(std::lround(last->height * scale)));
        scaler.reset(sws_getContext(last->width, last->height, static_cast<AVPixelFormat>(last->format), out.width,
                                    out.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler) return frameFailed("the frame could not be converted");
      }
      const std::size_t size = static_cast<std::size_t>(out.width) * out.height * 3;
      out.pixels.resize(size + kScaleSlack);
      std::uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
      const int dstStride[4] = {out.width * 3, 0, 0, 0};
      sws_scale(scaler.get(), last->data, last->linesize, 0, last->height, dst, dstStride);
      out.pixels.resize(size);
      onPicture(next, out);
      ++next;
    }
    return {};
  };

  bool draining = false;
  while (next < times.size()) {
    if (!draining) {
      const int code = av_read_frame(input.get(), packet.get());
      if (code < 0) {
        draining = true;
        avcodec_send_packet(codec.get(), nullptr);
      } else {
        if (packet->stream_index == index) {
          const double packetTime =
              packet->pts != AV_NOPTS_VALUE ? secondsOf(packet->pts, stream->time_base) - startOffset : times[next];
          if (haveLast && next != soughtFor && packetTime < times[next] - kSeekAhead) {
            av_packet_unref(packet.get());
            soughtFor = next;
            seekTo(times[next]);
            continue;
          }
          avcodec_send_packet(codec.get(), packet.get());
        }
        av_packet_unref(packet.get());
      }
    }
    while (true) {
      const int code = avcodec_receive_frame(codec.get(), frame.get());
      if (code == AVERROR(EAGAIN)) break;
      if (code < 0) {
        // The end: every time left shows the last picture.
        if (!haveLast) return frameFailed("no frame could be decoded");
        return handOut(times.back());
      }
      const std::int64_t pts = frame->best_effort_timestamp;
      const double time = pts != AV_NOPTS_VALUE ? secondsOf(pts, stream->time_base) - startOffset : times[next];
      // The picture before this one is the latest at every time before this one.
      if (haveLast) {
        if (auto handed = handOut(std::nextafter(time, -INFINITY)); !handed) return handed;
      }
      av_frame_unref(last.get());
      av_frame_move_ref(last.get(), frame.get());
      haveLast = true;
      if (next >= times.size()) break;
      // A time before the first picture gets the first picture.
      if (times[next] < time) {
        if (auto handed = handOut(time); !handed) return handed;
      }
    }
  }
  return {};
}

}  // namespace kovane::native::ffmpeg
