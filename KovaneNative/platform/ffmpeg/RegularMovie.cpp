#include "platform/ffmpeg/RegularMovie.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/Log.h"
#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/MovieContainer.h"
#include "platform/ffmpeg/RisingTimes.h"
#include "platform/ffmpeg/SilentTrack.h"
#include "platform/files/WorkingFile.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr AVRational kMicrosBase{1, 1000000};
constexpr int kMostFramesPerSecond = 240;
// A sound that ends less than this before the movie is left as it is: under one AAC frame.
constexpr std::int64_t kShortestSilenceMicros = 25'000;
constexpr double kSilenceRoomSeconds = 10;

bool isCopied(const AVStream& stream) {
  const AVMediaType type = stream.codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) return true;
  return type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// AAC frames in the silence for `durationSeconds` of a sound track.
std::int64_t silenceSamples(const AVStream& stream, double durationSeconds) {
  const AVCodecParameters& track = *stream.codecpar;
  if (track.sample_rate <= 0) return 0;
  const int frame = track.frame_size > 0 ? track.frame_size : 1024;
  return static_cast<std::int64_t>(durationSeconds * track.sample_rate / frame) + 2;
}

}  // namespace

AVStream* addCopiedStream(AVFormatContext& output, const AVStream& source) {
  AVStream* to = avformat_new_stream(&output, nullptr);
  if (to == nullptr || avcodec_parameters_copy(to->codecpar, source.codecpar) < 0) return nullptr;
  // The source's tag stays where this container knows it for the codec (HEVC keeps "hvc1", which
  // players want, over the muxer's default "hev1"); otherwise the muxer picks its own.
  const unsigned tag = source.codecpar->codec_tag;
  const bool fits = tag != 0 && output.oformat->codec_tag != nullptr &&
                    av_codec_get_id(output.oformat->codec_tag, tag) == source.codecpar->codec_id;
  if (!fits) to->codecpar->codec_tag = 0;
  to->time_base = source.time_base;
  to->avg_frame_rate = source.avg_frame_rate;
  av_dict_copy(&to->metadata, source.metadata, 0);
  for (int i = 0; i < source.nb_side_data; ++i) {  // the picture's rotation travels with it
    const AVPacketSideData& side = source.side_data[i];
    if (std::uint8_t* copy = av_stream_new_side_data(to, side.type, side.size)) std::memcpy(copy, side.data, side.size);
  }
  return to;
}

void EarlyWriteback::after(AVFormatContext& output) {
  constexpr std::int64_t kStep = 32 << 20;
  const std::int64_t written = avio_tell(output.pb);
  if (written - handed_ < kStep) return;
  avio_flush(output.pb);
  file_.startWriteback();
  handed_ = written;
}

std::int64_t expectedSamples(const AVStream& stream, double durationSeconds) {
  if (const int indexed = avformat_index_get_entries_count(&stream); indexed > 0) return indexed;
  // A sound track with nothing in it gets silence of the movie's length.
  if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return 0;
  return silenceSamples(stream, durationSeconds);
}

int frameGridRate(AVRational timeBase) {
  if (timeBase.num != 1 || timeBase.den < 1) return 0;
  if (timeBase.den <= kMostFramesPerSecond) return timeBase.den;
  const int rate = timeBase.den / kTicksPerCapturedFrame;
  return timeBase.den % kTicksPerCapturedFrame == 0 && rate <= kMostFramesPerSecond ? rate : 0;
}

void keepFrameGrid(const AVFormatContext& output, AVDictionary** muxing) {
  for (unsigned i = 0; i < output.nb_streams; ++i) {
    const AVStream& stream = *output.streams[i];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (frameGridRate(stream.time_base) > 0) av_dict_set_int(muxing, "video_track_timescale", stream.time_base.den, 0);
    return;
  }
}

int writeHeaderIndexFirst(AVFormatContext& output, std::int64_t samples) {
  AVDictionary* muxing = nullptr;
  keepFrameGrid(output, &muxing);
  if (samples > 0) {
    // Room for the index at the start, so it is written there at the end instead of the whole
    // file being moved down behind it in a second pass. A sample costs at most 32 bytes in it
    // (size, time, chunk offset and chunk map); B-frames' times would add 8.
    const std::int64_t room = samples * 40 + static_cast<std::int64_t>(output.nb_streams) * 8192 + 65536;
    av_dict_set(&muxing, "moov_size", std::to_string(room).c_str(), 0);
  } else {
    av_dict_set(&muxing, "movflags", "+faststart", 0);
  }
  const int header = avformat_write_header(&output, &muxing);
  av_dict_free(&muxing);
  return header < 0 ? header : 0;
}

namespace {

// What a copy that reserved too little room for its index fails with, to be made again without.
constexpr std::string_view kIndexRoomShort = "the room kept for the index was too small";

// One copy; `reserveIndex`: the index goes into room kept at the start instead of being moved
// there by a second pass over the whole file.
NativeStatus copyOnce(const std::filesystem::path& path, const std::filesystem::path& outputPath,
                      const RegularMovieCopy& options, bool reserveIndex) {
  auto fail = [&](const std::string& what) { return std::unexpected(NativeError(options.failureCode, what)); };
  auto opened = openInput(path, "The movie could not be read: ");
  if (!opened) return std::unexpected(opened.error());
  InputFormatPtr input = std::move(*opened);

  if (options.requireVideo) {
    bool video = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      video = video || (isCopied(*input->streams[i]) && input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
    }
    if (!video) return fail("The input has no video track");
  }

  auto working = files::WorkingFile::beside(outputPath);
  if (!working) return fail("no temporary file: " + working.error().message);
  const std::filesystem::path temporary = working->path();
  auto discard = [&](const std::string& what) {
    working->discard();
    return fail(what);
  };

  // The asked container, else the one the file already is (never the one its name suggests).
  const char* containerName = options.container ? (*options.container == ContainerFormat::mov ? "mov" : "mp4")
                                                : muxerKeepingContainer(*input, path);
  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, nullptr, containerName, temporary.c_str()) < 0) {
    return discard("no muxer");
  }
  OutputFormatPtr output(rawOutput);
  std::vector<int> mapping(input->nb_streams, -1);
  const double duration = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
  std::int64_t samples = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream& stream = *input->streams[i];
    if (!isCopied(stream) || (options.keep && !options.keep(stream))) continue;
    AVStream* to = addCopiedStream(*output, stream);
    if (to == nullptr) return discard("no stream");
    mapping[i] = to->index;
    samples += expectedSamples(stream, duration);
    // A cut-short capture's sound may end early and be given silence to the movie's end: room for
    // what the recorder's sound lags by (more only costs the copy a second pass).
    if (options.keepReadablePart && stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      samples += silenceSamples(stream, std::min(duration, kSilenceRoomSeconds));
    }
  }
  if (const int r = avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE); r < 0) {
    return discard("the temporary file could not be opened: " + errorText(r));
  }
  if (const int header = writeHeaderIndexFirst(*output, reserveIndex ? samples : 0); header < 0) {
    return discard("the regular movie could not be started: " + errorText(header));
  }
  auto reported = std::chrono::steady_clock::now();
  // Each stream's packets go out one behind, so the last one of the video stream is known and
  // can be given the length that reaches the end time (a fragmented file read back keeps none for
  // its very last sample).
  PacketPtr packet(av_packet_alloc());
  std::vector<PacketPtr> held(input->nb_streams);
  std::vector<bool> filled(output->nb_streams, false);
  std::vector<std::int64_t> streamEnds(output->nb_streams, 0);
  std::int64_t endMicros = 0;  // where the latest stream ends
  RisingTimes rising(output->nb_streams);
  EarlyWriteback writeback(*working);
  std::size_t copied = 0;
  auto put = [&](AVPacket* p) {
    rising.fit(*p);
    filled[static_cast<std::size_t>(p->stream_index)] = true;
    const AVRational base = output->streams[p->stream_index]->time_base;
    const std::int64_t at = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    auto& streamEnd = streamEnds[static_cast<std::size_t>(p->stream_index)];
    streamEnd = std::max(streamEnd, av_rescale_q(at + std::max<std::int64_t>(p->duration, 0), base, kMicrosBase));
    endMicros = std::max(endMicros, streamEnd);
    return av_interleaved_write_frame(output.get(), p);
  };
  while (true) {
    if (options.cancelled && options.cancelled()) {
      working->discard();
      return std::unexpected(NativeError(ErrorCode::cancelled, "The export was cancelled"));
    }
    const int r = av_read_frame(input.get(), packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      if (!options.keepReadablePart || copied == 0) return discard("the movie could not be read back: " + errorText(r));
      Log::media().warning("the movie ends in unreadable data after {} packets: {}", copied, errorText(r));
      break;
    }
    const int index = packet->stream_index;
    // The packet a cut-short file ends in lacks its end: it would not decode.
    const bool partial = options.keepReadablePart && (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    if (partial || index < 0 || index >= static_cast<int>(mapping.size()) || mapping[index] < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    if (options.progress && duration > 0 && packet->pts != AV_NOPTS_VALUE &&
        std::chrono::steady_clock::now() - reported >= std::chrono::milliseconds(250)) {
      reported = std::chrono::steady_clock::now();
      options.progress(
          std::clamp(static_cast<double>(packet->pts) * av_q2d(input->streams[index]->time_base) / duration, 0.0, 1.0));
    }
    av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, output->streams[mapping[index]]->time_base);
    packet->stream_index = mapping[index];
    packet->pos = -1;
    ++copied;
    auto& previous = held[static_cast<std::size_t>(index)];
    if (previous) {
      if (const int w = put(previous.get()); w < 0)
        return discard("the regular movie could not be written: " + errorText(w));
    } else {
      previous.reset(av_packet_alloc());
    }
    av_packet_unref(previous.get());
    av_packet_move_ref(previous.get(), packet.get());
    writeback.after(*output);
  }
  // The sound's last packets first: a capture cut short holds its last picture as long as its
  // sound goes on (a still screen sends no new one), so the picture's end may depend on them.
  for (const bool video : {false, true}) {
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (!held[i]) continue;
      const AVStream* to = output->streams[mapping[i]];
      if ((to->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) != video) continue;
      if (video && options.videoEndMicros) {
        const std::int64_t end = av_rescale_q(*options.videoEndMicros, kMicrosBase, to->time_base);
        held[i]->duration = std::max<std::int64_t>(1, end - held[i]->pts);
      } else if (video && options.keepReadablePart) {
        const std::int64_t end = av_rescale_q(endMicros, kMicrosBase, to->time_base);
        held[i]->duration = std::max(held[i]->duration, end - held[i]->pts);
      }
      if (const int w = put(held[i].get()); w < 0)
        return discard("the regular movie could not be written: " + errorText(w));
    }
  }
  // A sound track that got nothing keeps its place, silent; without a sample it would vanish. In a
  // capture cut short the sound runs behind the pictures (it waits for every source), so its end
  // in the last fragment can fall before theirs: silence keeps it to the end too.
  if (options.videoEndMicros) endMicros = std::max(endMicros, *options.videoEndMicros);
  for (unsigned i = 0; i < output->nb_streams; ++i) {
    const AVCodecParameters& track = *output->streams[i]->codecpar;
    if (track.codec_type != AVMEDIA_TYPE_AUDIO || track.codec_id != AV_CODEC_ID_AAC) continue;
    std::int64_t from = 0;
    if (filled[i]) {
      if (!options.keepReadablePart || endMicros - streamEnds[i] < kShortestSilenceMicros) continue;
      from = streamEnds[i];
    }
    if (auto silent = writeSilentTrack(*output, static_cast<int>(i), from, endMicros); !silent) {
      return discard(silent.error().message);
    }
  }
  if (const int r = av_write_trailer(output.get()); r < 0) {
    if (reserveIndex && r == AVERROR(EINVAL)) return discard(std::string(kIndexRoomShort));
    return discard("the regular movie could not be finished: " + errorText(r));
  }
  if (output->pb->error < 0) return discard("the regular movie could not be written: " + errorText(output->pb->error));
  avio_closep(&output->pb);
  // Only a complete file on disk takes the final name; a rewrite in place replaces the only copy.
  const bool inPlace = outputPath == path;
  if (auto published = working->publish(inPlace ? files::AtTarget::replace : files::AtTarget::keep); !published) {
    if (published.error().message == files::kOutputExists) return std::unexpected(published.error());
    return fail((inPlace ? "the regular movie could not take the recording's place: "
                         : "the movie could not be put in place: ") +
                published.error().message);
  }
  return {};
}

}  // namespace

NativeStatus copyAsRegularMovie(const std::filesystem::path& path, const std::filesystem::path& outputPath,
                                const RegularMovieCopy& options) {
  auto copied = copyOnce(path, outputPath, options, true);
  if (copied || copied.error().message != kIndexRoomShort) return copied;
  Log::media().warning("the regular movie's index needed more room than was kept; writing it again");
  return copyOnce(path, outputPath, options, false);
}

}  // namespace kovane::native::ffmpeg
