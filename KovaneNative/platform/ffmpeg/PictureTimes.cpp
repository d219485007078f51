#include "platform/ffmpeg/PictureTimes.h"

#include <algorithm>
#include <cmath>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/InputOpening.h"

namespace kovane::native::ffmpeg {

NativeResult<std::vector<double>> pictureTimes(const std::filesystem::path& path, int ordinal, double from, double to) {
  auto input = MediaInput::open(path);
  if (!input) return std::unexpected(input.error());
  AVFormatContext* format = (*input)->format();
  const int stream = (*input)->videoStream(ordinal);
  if (stream < 0) return std::unexpected(NativeError::platform("the file has no such video stream"));
  // The other streams' packets are skipped unread.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVRational base = format->streams[stream]->time_base;
  // From the key frame at or before `from`; without an index, from the start.
  if (from > 0) {
    const auto at = static_cast<std::int64_t>(std::floor(from / av_q2d(base)));
    if (avformat_seek_file(format, stream, INT64_MIN, at, at, AVSEEK_FLAG_BACKWARD) < 0) {
      avformat_seek_file(format, stream, INT64_MIN, INT64_MIN, INT64_MIN, 0);
    }
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet) return std::unexpected(NativeError::platform("out of memory"));
  std::vector<double> times;
  while (true) {
    const int code = av_read_frame(format, packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
    // A picture is shown no earlier than it is decoded: past `to` by its decoding time, none
    // after it is wanted.
    const bool past =
        packet->stream_index == stream && packet->dts != AV_NOPTS_VALUE && secondsOf(packet->dts, base) > to;
    if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
      const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (pts != AV_NOPTS_VALUE) times.push_back(secondsOf(pts, base));
    }
    av_packet_unref(packet.get());
    if (past) break;
  }
  // Packets come in decoding order; pictures reordered for B-frames show in time order.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

}  // namespace kovane::native::ffmpeg
