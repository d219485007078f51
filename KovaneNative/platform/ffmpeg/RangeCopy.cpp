#include "platform/ffmpeg/RangeCopy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/RegularMovie.h"

namespace kovane::native::ffmpeg {
namespace {

bool isPicture(const AVStream& stream) {
  return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

bool isSound(const AVStream& stream) {
  return stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

NativeError copyFailed(const std::string& what) {
  return NativeError(ErrorCode::exportFailed, "The export failed: " + what);
}

// How much earlier than a part's end its pictures may stop (the last frame's own length, and some).
constexpr double kShortBy = 0.25;

double secondsOf(std::int64_t ts, AVRational base) {
  return static_cast<double>(ts) * av_q2d(base);
}

}  // namespace

bool containerTakesStreams(const std::filesystem::path& input, ContainerFormat container) {
  auto opened = openInput(input, "", StreamFacts::HeaderWhenComplete);
  if (!opened) return false;
  const AVOutputFormat* format = av_guess_format(container == ContainerFormat::mov ? "mov" : "mp4", nullptr, nullptr);
  if (format == nullptr) return false;
  for (unsigned i = 0; i < (*opened)->nb_streams; ++i) {
    const AVStream& stream = *(*opened)->streams[i];
    if (!isPicture(stream) && !isSound(stream)) continue;
    if (avformat_query_codec(format, stream.codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) return false;
  }
  return true;
}

NativeStatus copyParts(const std::filesystem::path& inputPath, const std::filesystem::path& output,
                       const RangeCopy& options) {
  auto opened = openInput(inputPath, "The input could not be read: ");
  if (!opened) return std::unexpected(opened.error());
  AVFormatContext& input = **opened;
  int video = -1;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    if (video < 0 && isPicture(*input.streams[i])) video = static_cast<int>(i);
  }
  if (video < 0) return std::unexpected(NativeError(ErrorCode::exportFailed, "The input has no video track"));

  OutputFormatPtr out;
  auto discard = [&](NativeError error) -> NativeStatus {
    out.reset();
    return std::unexpected(std::move(error));
  };
  AVFormatContext* raw = nullptr;
  const char* containerName = options.container == ContainerFormat::mov ? "mov" : "mp4";
  if (avformat_alloc_output_context2(&raw, nullptr, containerName, output.c_str()) < 0 || raw == nullptr) {
    return discard(copyFailed("no muxer"));
  }
  out.reset(raw);
  std::vector<int> mapping(input.nb_streams, -1);
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream& stream = *input.streams[i];
    const bool wanted = static_cast<int>(i) == video || (options.sound && isSound(stream));
    if (!wanted) continue;
    AVStream* to = addCopiedStream(*out, stream);
    if (to == nullptr) return discard(copyFailed("no stream"));
    mapping[i] = to->index;
  }
  if (const int r = avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE); r < 0) {
    return discard(copyFailed(errorText(r)));
  }
  if (const int r = writeHeaderIndexFirst(*out); r < 0) return discard(copyFailed(errorText(r)));

  double total = 0;
  for (const auto& part : options.parts) total += std::max(0.0, part.end - part.start);
  double copied = 0;
  // Where the next part starts on the output timeline; the first part's start is time zero.
  double cursor = 0;
  PacketPtr packet(av_packet_alloc());
  const AVRational videoBase = input.streams[video]->time_base;
  for (std::size_t index = 0; index < options.parts.size(); ++index) {
    const CopiedPart& part = options.parts[index];
    const std::int64_t target = static_cast<std::int64_t>(std::floor(part.start / av_q2d(videoBase)));
    if (const int r = av_seek_frame(&input, video, target, AVSEEK_FLAG_BACKWARD); r < 0) {
      return discard(copyFailed("the recording could not be searched: " + errorText(r)));
    }
    // The key frame this part starts from, once its first picture is read.
    double from = std::numeric_limits<double>::quiet_NaN();
    // A stream is done once it reaches the part's end; sound stored a little after the pictures
    // is still read, up to a few seconds past the end.
    std::vector<bool> done(input.nb_streams, false);
    for (unsigned i = 0; i < input.nb_streams; ++i) done[i] = mapping[i] < 0;
    auto allDone = [&] { return std::all_of(done.begin(), done.end(), [](bool d) { return d; }); };
    double reached = 0;  // where the part's pictures got to
    bool ended = false;
    while (!allDone()) {
      if (options.cancelled && options.cancelled()) {
        return discard(NativeError(ErrorCode::cancelled, "The export was cancelled"));
      }
      const int r = av_read_frame(&input, packet.get());
      if (r == AVERROR_EOF) {
        ended = true;
        break;
      }
      if (r < 0) return discard(copyFailed("the recording could not be read: " + errorText(r)));
      const int s = packet->stream_index;
      if (s < 0 || s >= static_cast<int>(mapping.size()) || mapping[s] < 0 || packet->pts == AV_NOPTS_VALUE) {
        av_packet_unref(packet.get());
        continue;
      }
      const AVRational base = input.streams[s]->time_base;
      const double pts = secondsOf(packet->pts, base);
      const double dts = packet->dts == AV_NOPTS_VALUE ? pts : secondsOf(packet->dts, base);
      if (dts >= part.end + 3) std::fill(done.begin(), done.end(), true);
      if (done[s]) {
        av_packet_unref(packet.get());
        continue;
      }
      if (s == video) {
        if (std::isnan(from)) {
          if ((packet->flags & AV_PKT_FLAG_KEY) == 0) {  // the seek landed short of a key frame
            av_packet_unref(packet.get());
            continue;
          }
          from = pts;
          // The first part's lead-in, before its start, is hidden by the edit list.
          if (index == 0) cursor = -(part.start - from);
        }
        if (dts >= part.end) {
          done[s] = true;
          av_packet_unref(packet.get());
          continue;
        }
      } else if (std::isnan(from) || pts < from || pts >= part.end) {
        if (pts >= part.end) done[s] = true;
        av_packet_unref(packet.get());
        continue;
      }
      if (s == video) reached = std::max(reached, pts + std::max(secondsOf(packet->duration, base), 0.0));
      const double shift = cursor - from;
      AVStream* to = out->streams[mapping[s]];
      const std::int64_t offset = std::llround(shift / av_q2d(base));
      packet->pts += offset;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
      if (packet->duration > 0) {
        // The part's last picture or sound block ends with the part.
        const double length = std::min(secondsOf(packet->duration, base), part.end - pts);
        packet->duration = std::max<std::int64_t>(1, std::llround(length / av_q2d(base)));
      }
      av_packet_rescale_ts(packet.get(), base, to->time_base);
      packet->stream_index = to->index;
      packet->pos = -1;
      if (const int w = av_interleaved_write_frame(out.get(), packet.get()); w < 0) {
        return discard(copyFailed("the movie could not be written: " + errorText(w)));
      }
      if (options.progress && total > 0) {
        options.progress(std::clamp((copied + std::max(0.0, pts - part.start)) / total, 0.0, 1.0));
      }
    }
    if (std::isnan(from)) return discard(copyFailed("a kept part has no pictures"));
    // A file cut short (a copy or a disk that failed) ends before what its header promises.
    if (ended && reached < part.end - kShortBy) {
      return discard(NativeError(ErrorCode::ioError, "The input could not be read: the file ends early"));
    }
    copied += part.end - part.start;
    cursor += part.end - from;
  }
  if (const int r = av_write_trailer(out.get()); r < 0) return discard(copyFailed(errorText(r)));
  if (out->pb->error < 0) return discard(copyFailed(errorText(out->pb->error)));
  return {};
}

}  // namespace kovane::native::ffmpeg
