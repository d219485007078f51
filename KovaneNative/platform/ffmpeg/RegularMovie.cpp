#include "platform/ffmpeg/RegularMovie.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "Log.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr AVRational kMicros{1, 1000000};

bool isCopied(const AVStream& stream) {
  const AVMediaType type = stream.codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) return true;
  return type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// Renames without replacing what is there; file systems without the flag get a link instead,
// which is refused just as atomically.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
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

int writeHeaderIndexFirst(AVFormatContext& output) {
  AVDictionary* muxing = nullptr;
  av_dict_set(&muxing, "movflags", "+faststart", 0);
  const int header = avformat_write_header(&output, &muxing);
  av_dict_free(&muxing);
  return header < 0 ? header : 0;
}

NativeStatus copyAsRegularMovie(const std::filesystem::path& path, const std::filesystem::path& outputPath,
                                const RegularMovieCopy& options) {
  auto fail = [&](const std::string& what) { return std::unexpected(NativeError(options.failureCode, what)); };
  AVFormatContext* rawInput = nullptr;
  if (const int r = avformat_open_input(&rawInput, path.c_str(), nullptr, nullptr); r < 0) {
    return std::unexpected(NativeError(ErrorCode::ioError, "The movie could not be read: " + errorText(r)));
  }
  InputFormatPtr input(rawInput);
  if (const int r = avformat_find_stream_info(input.get(), nullptr); r < 0) {
    return std::unexpected(NativeError(ErrorCode::ioError, "The movie could not be read: " + errorText(r)));
  }

  if (options.requireVideo) {
    bool video = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      video = video || (isCopied(*input->streams[i]) && input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
    }
    if (!video) return fail("The input has no video track");
  }

  std::string pattern = (outputPath.parent_path() / ("." + outputPath.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return fail(std::string("no temporary file: ") + std::strerror(errno));
  ::close(fd);
  const std::filesystem::path temporary(pattern);
  auto discard = [&](const std::string& what) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return fail(what);
  };

  const bool quickTime =
      options.container ? *options.container == ContainerFormat::mov : outputPath.extension() == ".mov";
  const char* containerName = quickTime ? "mov" : "mp4";
  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, nullptr, containerName, temporary.c_str()) < 0) {
    return discard("no muxer");
  }
  OutputFormatPtr output(rawOutput);
  std::vector<int> mapping(input->nb_streams, -1);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (!isCopied(*input->streams[i])) continue;
    AVStream* to = addCopiedStream(*output, *input->streams[i]);
    if (to == nullptr) return discard("no stream");
    mapping[i] = to->index;
  }
  if (const int r = avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE); r < 0) {
    return discard("the temporary file could not be opened: " + errorText(r));
  }
  if (const int header = writeHeaderIndexFirst(*output); header < 0) {
    return discard("the regular movie could not be started: " + errorText(header));
  }
  const double duration = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
  auto reported = std::chrono::steady_clock::now();
  // Each stream's packets go out one behind, so the last one of the video stream is known and
  // can be given the length that reaches the end time (a fragmented file read back keeps none for
  // its very last sample).
  PacketPtr packet(av_packet_alloc());
  std::vector<PacketPtr> held(input->nb_streams);
  std::size_t copied = 0;
  auto put = [&](AVPacket* p) { return av_interleaved_write_frame(output.get(), p); };
  while (true) {
    if (options.cancelled && options.cancelled()) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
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
    if (index < 0 || index >= static_cast<int>(mapping.size()) || mapping[index] < 0) {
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
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (!held[i]) continue;
    const AVStream* to = output->streams[mapping[i]];
    if (options.videoEndMicros && to->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      const std::int64_t end = av_rescale_q(*options.videoEndMicros, kMicros, to->time_base);
      held[i]->duration = std::max<std::int64_t>(1, end - held[i]->pts);
    }
    if (const int w = put(held[i].get()); w < 0)
      return discard("the regular movie could not be written: " + errorText(w));
  }
  if (const int r = av_write_trailer(output.get()); r < 0) {
    return discard("the regular movie could not be finished: " + errorText(r));
  }
  if (output->pb->error < 0) return discard("the regular movie could not be written: " + errorText(output->pb->error));
  avio_closep(&output->pb);
  // Only a complete file on disk takes the final name.
  const int check = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (check >= 0) {
    ::fsync(check);
    ::close(check);
  }
  if (outputPath == path) {
    std::error_code ec;
    std::filesystem::rename(temporary, outputPath, ec);
    if (ec) return discard("the regular movie could not take the recording's place: " + ec.message());
  } else if (const int err = renameNoReplace(temporary, outputPath); err != 0) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    if (err == EEXIST) return std::unexpected(NativeError(ErrorCode::ioError, "Output file already exists"));
    return fail(std::string("the movie could not be put in place: ") + std::strerror(err));
  }
  return {};
}

}  // namespace kovane::native::ffmpeg
