#include "platform/ffmpeg/RangeCopy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ffmpeg/CutEdgeEncoder.h"
#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/PartSound.h"
#include "platform/ffmpeg/RegularMovie.h"
#include "platform/ffmpeg/RisingTimes.h"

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

namespace {

// One kept part's copy: its pictures gathered a group of pictures at a time (a key frame and what
// depends on it) and each group copied or, where it crosses the part's edge, encoded anew.
class PartCopy {
 public:
  struct Shared {
    AVFormatContext& input;
    AVFormatContext& output;
    const std::vector<int>& mapping;
    int video = -1;
    double frameRate = 0;
    std::unique_ptr<CutEdgeEncoder> edges;  // opened at the first group that needs it
    bool ownSetsDue = false;                // the decoder holds the re-encoded pictures' sets
    RisingTimes rising{0};                  // per output stream
  };

  PartCopy(Shared& shared, const CopiedPart& part, double cursor)
      : s_(shared), base_(shared.input.streams[shared.video]->time_base) {
    from_ = static_cast<std::int64_t>(std::llround(part.start / av_q2d(base_)));
    to_ = static_cast<std::int64_t>(std::llround(part.end / av_q2d(base_)));
    offset_ = static_cast<std::int64_t>(std::llround(cursor / av_q2d(base_))) - from_;
  }

  // Takes one video packet in decoding order; the group before a key frame is written then.
  NativeStatus addPicture(PacketPtr packet) {
    if (done_) return {};
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (packet->dts == AV_NOPTS_VALUE) packet->dts = packet->pts;
    if (key) {
      if (auto ok = finishGroup(packet->pts, decodedAhead(*packet)); !ok) return ok;
      if (packet->pts >= to_ - slack()) {
        done_ = true;
        return {};
      }
    } else if (group_.empty()) {
      return {};  // before the first key frame the seek reached
    }
    // Nothing decoded after this shows before the end, and nothing shown before it needs it.
    if (packet->dts >= to_) {
      done_ = true;
      return finishGroup(INT64_MAX);
    }
    group_.push_back(std::move(packet));
    return {};
  }

  // The end of the file: the last group's last picture lasts its own duration.
  NativeStatus finish() {
    if (done_) return {};
    done_ = true;
    std::int64_t end = INT64_MIN;
    for (const auto& p : group_) end = std::max(end, p->pts + std::max<std::int64_t>(p->duration, 1));
    return finishGroup(end);
  }

  bool videoDone() const { return done_; }
  bool hasPictures() const { return reached_ != INT64_MIN; }
  double reached() const { return static_cast<double>(reached_) * av_q2d(base_); }
  double seen() const { return static_cast<double>(seen_) * av_q2d(base_); }

 private:
  // Half a picture of a common rate, in the stream's ticks: times this close to an edge are on it.
  std::int64_t slack() const { return std::max<std::int64_t>(0, std::llround(0.005 / av_q2d(base_))); }

  // How far a picture's decoding time lies before its showing time.
  static std::int64_t decodedAhead(const AVPacket& packet) {
    return std::max<std::int64_t>(0, packet.pts - packet.dts);
  }

  // `nextAhead`: that of the key frame after the group, when one follows it in this part.
  NativeStatus finishGroup(std::int64_t groupEnd, std::int64_t nextAhead = AV_NOPTS_VALUE) {
    if (group_.empty()) return {};
    std::vector<PacketPtr> group = std::move(group_);
    group_.clear();
    const std::int64_t key = group.front()->pts;
    if (groupEnd <= from_ + slack()) return {};  // shown only before the part
    bool reorders = false;
    std::int64_t latest = INT64_MIN;
    std::int64_t last = INT64_MIN;
    for (const auto& p : group) {
      reorders = reorders || p->pts < latest;
      latest = std::max(latest, p->pts);
      last = std::max(last, p->pts);
    }
    const bool startsInside = key >= from_ - slack() || group.size() == 1;
    // Pictures past the end can be left out only when nothing before them depends on them.
    const bool endsInside = last < to_ - slack() || !reorders;
    if (startsInside && endsInside) return copyGroup(std::move(group), key);
    if (!s_.edges) {
      auto opened = CutEdgeEncoder::open(*s_.input.streams[s_.video], s_.frameRate);
      if (!opened) return std::unexpected(opened.error());
      s_.edges = std::move(*opened);
    }
    auto encoded = s_.edges->encodeGroup(group, from_, to_, groupEnd);
    if (!encoded) return std::unexpected(encoded.error());
    // Decoding times as far ahead as the key frame copied after them has its own, so that they
    // come before it; with none after, as far as the group's own key frame, after what came before.
    const std::int64_t delay = nextAhead != AV_NOPTS_VALUE ? nextAhead : decodedAhead(*group.front());
    for (auto& packet : *encoded) {
      s_.ownSetsDue = true;
      reached_ = std::max(reached_, packet->pts + packet->duration);
      packet->pts += offset_;
      packet->dts = packet->pts - delay;
      if (auto ok = write(std::move(packet), base_); !ok) return ok;
    }
    seen_ = std::max(seen_, std::min(groupEnd, to_));
    return {};
  }

  NativeStatus copyGroup(std::vector<PacketPtr> group, std::int64_t key) {
    for (auto& packet : group) {
      // Pictures shown before the key frame belong to the group before, which was not copied.
      if (packet->pts < key || packet->pts >= to_ - slack()) continue;
      const bool first = packet->pts <= from_;
      if (packet->duration > 0) packet->duration = std::min(packet->duration, to_ - std::max(packet->pts, from_));
      reached_ = std::max(reached_, packet->pts + std::max<std::int64_t>(packet->duration, 0));
      seen_ = std::max(seen_, packet->pts);
      if (first) {
        // A key frame within a hair of the part's start starts it.
        packet->dts += from_ - packet->pts;
        packet->pts = from_;
      }
      if (s_.ownSetsDue && (packet->flags & AV_PKT_FLAG_KEY) != 0) {
        auto restored = s_.edges->withOwnParameterSets(*packet);
        if (!restored) return std::unexpected(restored.error());
        packet = std::move(*restored);
        s_.ownSetsDue = false;
      }
      packet->pts += offset_;
      packet->dts += offset_;
      if (auto ok = write(std::move(packet), base_); !ok) return ok;
    }
    return {};
  }

  NativeStatus write(PacketPtr packet, AVRational base) {
    const int s = packet->stream_index;
    AVStream* to = s_.output.streams[s_.mapping[static_cast<std::size_t>(s)]];
    av_packet_rescale_ts(packet.get(), base, to->time_base);
    packet->stream_index = to->index;
    // Times rounded into a coarser time scale may meet, and a recording's sound may begin with an
    // empty packet at the time of the next; the later packet moves on, its showing time with it.
    s_.rising.fit(*packet);
    packet->pos = -1;
    if (const int w = av_interleaved_write_frame(&s_.output, packet.get()); w < 0) {
      return std::unexpected(copyFailed("the movie could not be written: " + errorText(w)));
    }
    return {};
  }

  Shared& s_;
  AVRational base_;
  std::int64_t from_ = 0;
  std::int64_t to_ = 0;
  std::int64_t offset_ = 0;  // source ticks to output ticks
  std::vector<PacketPtr> group_;
  bool done_ = false;
  std::int64_t reached_ = INT64_MIN;
  std::int64_t seen_ = INT64_MIN;
};

}  // namespace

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
  std::vector<std::unique_ptr<PartSound>> sounds;
  int soundOrdinal = 0;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream& stream = *input.streams[i];
    if (isSound(stream) && options.sound) {
      auto sound = PartSound::open(inputPath, soundOrdinal, stream, *out);
      if (!sound) return discard(sound.error());
      sounds.push_back(std::move(*sound));
    }
    if (isSound(stream)) ++soundOrdinal;
    if (static_cast<int>(i) != video) {
      input.streams[i]->discard = AVDISCARD_ALL;  // only the pictures are read from here
      continue;
    }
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
  // Where the next part starts on the output timeline.
  double cursor = 0;
  PartCopy::Shared shared{.input = input, .output = *out, .mapping = mapping, .video = video};
  shared.frameRate = nominalFrameRate(input.streams[video]);
  shared.rising = RisingTimes(out->nb_streams);
  PacketPtr packet(av_packet_alloc());
  const AVRational videoBase = input.streams[video]->time_base;
  for (const CopiedPart& part : options.parts) {
    const std::int64_t target = static_cast<std::int64_t>(std::floor(part.start / av_q2d(videoBase)));
    if (const int r = av_seek_frame(&input, video, target, AVSEEK_FLAG_BACKWARD); r < 0) {
      return discard(copyFailed("the recording could not be searched: " + errorText(r)));
    }
    PartCopy copy(shared, part, cursor);
    const double length = part.end - part.start;
    // The sound keeps up with the pictures copied so far.
    auto soundUntil = [&](double until) -> NativeStatus {
      for (auto& sound : sounds) {
        if (auto made = sound->produce(part.start, cursor, until); !made) return made;
      }
      return {};
    };
    bool ended = false;
    while (!copy.videoDone()) {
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
      PacketPtr taken(av_packet_alloc());
      if (!taken) return discard(copyFailed("out of memory"));
      av_packet_move_ref(taken.get(), packet.get());
      if (auto ok = copy.addPicture(std::move(taken)); !ok) return discard(ok.error());
      if (auto ok = soundUntil(cursor + std::clamp(copy.seen() - part.start, 0.0, length)); !ok) {
        return discard(ok.error());
      }
      if (dts >= part.end + 3) {
        if (auto ok = copy.finish(); !ok) return discard(ok.error());
      }
      if (options.progress && total > 0) {
        options.progress(std::clamp((copied + std::max(0.0, copy.seen() - part.start)) / total, 0.0, 1.0));
      }
    }
    if (auto ok = copy.finish(); !ok) return discard(ok.error());
    if (auto ok = soundUntil(cursor + length); !ok) return discard(ok.error());
    if (!copy.hasPictures()) return discard(copyFailed("a kept part has no pictures"));
    // A file cut short (a copy or a disk that failed) ends before what its header promises.
    if (ended && copy.reached() < part.end - kShortBy) {
      return discard(NativeError(ErrorCode::ioError, "The input could not be read: the file ends early"));
    }
    copied += part.end - part.start;
    cursor += part.end - part.start;
  }
  for (auto& sound : sounds) {
    if (auto ok = sound->finish(); !ok) return discard(ok.error());
  }
  if (const int r = av_write_trailer(out.get()); r < 0) return discard(copyFailed(errorText(r)));
  if (out->pb->error < 0) return discard(copyFailed(errorText(out->pb->error)));
  return {};
}

}  // namespace kovane::native::ffmpeg
