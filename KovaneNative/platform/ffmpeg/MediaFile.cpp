/*
 * Reads facts, lengths and single pictures out of media files through FFmpeg, and resizes packed
 * RGB images. A path is opened by openInput, which probes the streams unless the caller accepts
 * the header alone and headerIsComplete finds enough in it. The probes then take the length from
 * heldDuration, which corrects the header's figure for a movie cut short. For a picture,
 * extractFrame gets its container and decoder from openVideoDecoding, seeks, decodes forward, and
 * scales before it turns the result upright. No state is kept between calls.
 */
#include "platform/ffmpeg/MediaFile.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/ImageScale.h"
#include "platform/ffmpeg/InputOpening.h"

namespace kovane::native::ffmpeg {

namespace {

// A file without a video stream never passes, so openInput probes a sound file whatever the caller
// asked for.
bool headerIsComplete(const AVFormatContext* input) {
  const int index = av_find_best_stream(const_cast<AVFormatContext*>(input), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0 || input->duration == AV_NOPTS_VALUE) return false;
  const AVStream* stream = input->streams[index];
  const AVCodecParameters* parameters = stream->codecpar;
  return parameters->codec_id != AV_CODEC_ID_NONE && parameters->width > 0 && parameters->height > 0 &&
         stream->start_time != AV_NOPTS_VALUE;
}

}  // namespace

// `failure` is put directly before the cause in the error message, so it has to bring its own
// separator, as "The video could not be read: " does.
NativeResult<InputFormatPtr> openInput(const std::filesystem::path& path, std::string_view failure, StreamFacts facts) {
  auto input = openRegularInput(path);
  if (!input) return fail(ErrorCode::ioError, fmt::format("{}{}", failure, input.error().message));
  if (facts == StreamFacts::HeaderWhenComplete && headerIsComplete(input->get())) return std::move(*input);
  if (const int code = avformat_find_stream_info(input->get(), nullptr); code < 0) {
    return fail(ErrorCode::ioError, fmt::format("{}{}", failure, errorText(code)));
  }
  return std::move(*input);
}

// The caller gets a decoder that is already open, together with the container it must be fed from.
// `threads` goes to FFmpeg as it is, where 0 lets the decoder choose the number.
NativeResult<VideoDecoding> openVideoDecoding(const std::filesystem::path& path, int threads) {
  // Probing would decode pictures of its own before ours.
  auto input = openInput(path, "The video could not be read: ", StreamFacts::HeaderWhenComplete);
  if (!input) return std::unexpected(input.error());
  const auto frameFailed = [](std::string reason) {
    return fail(ErrorCode::ioError, "A frame could not be extracted: " + reason);
  };
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(input->get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  // This also catches a video stream that has no decoder: asking av_find_best_stream for a decoder
  // makes it pass over such streams.
  if (index < 0 || decoder == nullptr) return frameFailed("the file has no video");
  AVStream* stream = (*input)->streams[index];
  CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
    return frameFailed("the decoder could not be set up");
  }
  // The thread count has to be set before avcodec_open2, which sets up the threads.
  codec->thread_count = threads;
  if (int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0) return frameFailed(errorText(code));
  // `stream` belongs to the container. Moving the owning pointer leaves the container at its
  // address, so the stream pointer stays valid for as long as the returned input lives.
  return VideoDecoding{std::move(*input), index, stream, std::move(codec)};
}

namespace {

// The header's length comes first, then that of the longest stream, and 0 means unknown. FFmpeg
// counts the container's length in microseconds, so 12500000 gives 12.5 s.
double containerDuration(const AVFormatContext* input) {
  double seconds = 0;
  if (input->duration != AV_NOPTS_VALUE) {
    seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
  } else {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVStream* s = input->streams[i];
      if (s->duration != AV_NOPTS_VALUE) seconds = std::max(seconds, secondsOf(s->duration, s->time_base));
    }
  }
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// A movie's index lists every sample with its place in the file, and one written up front still
// lists what a cut took off the end: the file then holds its sound and pictures only as far as its
// last sample that lies wholly inside it. A whole file's length is its header's; only a cut one's
// index is walked, from its end back over what is missing.
double heldDuration(AVFormatContext* input) {
  const double header = containerDuration(input);
  // The name must match the whole list by which FFmpeg calls its MP4 and QuickTime reader; for
  // other formats the header's length stands.
  if (input->iformat == nullptr || std::string_view(input->iformat->name) != "mov,mp4,m4a,3gp,3g2,mj2") return header;
  const std::int64_t size = avio_size(input->pb);
  if (size <= 0) return header;
  bool cut = false;
  double longest = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* stream = input->streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) ||
        (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      continue;
    }
    const int count = avformat_index_get_entries_count(stream);
    if (count == 0) continue;
    const auto entry = [stream](int k) { return avformat_index_get_entry(stream, k); };
    // A sample that ends exactly at the end of the file counts as held: in a file of 1000 bytes,
    // 100 bytes at 900 are inside, and at 901 they are not.
    const auto inside = [&](int k) { return entry(k)->pos >= 0 && entry(k)->pos + entry(k)->size <= size; };
    int last = count - 1;
    while (last >= 0 && !inside(last)) --last;
    // The last sample is there, so this stream lost nothing at its end and counts with its full
    // length, even if another stream turns out to be cut.
    if (last == count - 1) {
      longest = std::max(longest,
                         stream->duration != AV_NOPTS_VALUE ? secondsOf(stream->duration, stream->time_base) : header);
      continue;
    }
    cut = true;
    // From the first sample shown (the sound's priming is not) to the first one missing.
    int first = 0;
    while (first <= last && (entry(first)->flags & AVINDEX_DISCARD_FRAME) != 0) ++first;
    // Nothing that would be shown is left of this stream. It adds no length, but `cut` stays set,
    // so a file where this holds for all streams gets 0 rather than the header's length.
    if (first > last) continue;
    // Entry last + 1 exists because `last` is below count - 1 here, and its time is where the last
    // held sample ends. With a time base of 1/600, a first sample at 0 and a missing one at 1200
    // give 2 s.
    longest = std::max(longest, secondsOf(entry(last + 1)->timestamp - entry(first)->timestamp, stream->time_base));
  }
  if (!cut) return header;
  if (!std::isfinite(longest) || longest <= 0) return 0;
  return header > 0 ? std::min(longest, header) : longest;
}

std::string codecName(const AVCodecParameters* parameters) {
  // The tag wins over the codec id, so files of one codec can get different names: "apcn" becomes
  // "prores422", while a tag that codecNameForTag does not map is returned as its own four
  // characters.
  if (parameters->codec_tag != 0) return codecNameForTag(parameters->codec_tag);
  switch (parameters->codec_id) {
    case AV_CODEC_ID_H264: return "h264";
    case AV_CODEC_ID_HEVC: return "hevc";
    default: return avcodec_get_name(parameters->codec_id);
  }
}

// An orientation in the EXIF numbering for a clockwise turn.
int orientationFor(int clockwise) {
  // The argument comes from clockwiseRotation, which yields 0, 90, 180 or 270, so the default is
  // the picture that needs no turn.
  switch (clockwise) {
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 1;
  }
}

}  // namespace

// The tag 0x31637661 unpacks to "avc1" and gives "h264". The comparisons are case-sensitive.
std::string codecNameForTag(std::uint32_t tag) {
  // FFmpeg keeps the code with its first character in the lowest byte.
  const char chars[4] = {static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
                         static_cast<char>((tag >> 16) & 0xFF), static_cast<char>((tag >> 24) & 0xFF)};
  // The length is given because `chars` has no terminator and may hold zero bytes.
  const std::string code(chars, 4);
  if (code == "apcn") return "prores422";
  if (code == "avc1") return "h264";
  if (code == "hev1" || code == "hvc1") return "hevc";
  if (std::all_of(code.begin(), code.end(), [](char c) { return c >= 32 && c <= 126; })) return code;
  // Each byte goes through unsigned char first, since a signed char of 0x80 or more would spread
  // its sign over the higher bytes. The first character ends up on the left: tag 0x00000001 prints
  // as 0x01000000.
  const std::uint32_t firstByteFirst = (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[0])) << 24) |
                                       (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[1])) << 16) |
                                       (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[2])) << 8) |
                                       static_cast<unsigned char>(chars[3]);
  return fmt::format("0x{:08x}", firstByteFirst);
}

NativeResult<MediaFacts> probeMediaFile(const std::filesystem::path& path) {
  auto input = openInput(path, "The media file could not be read: ");
  if (!input) return std::unexpected(input.error());
  MediaFacts facts;
  facts.durationSeconds = heldDuration(input->get());
  bool decodable = true;
  bool anyStream = false;
  const AVStream* video = nullptr;
  for (unsigned i = 0; i < (*input)->nb_streams; ++i) {
    const AVStream* stream = (*input)->streams[i];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
      facts.hasAudio = true;
    } else if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      if (video == nullptr) video = stream;
    } else {
      // Subtitles, data and attached cover pictures neither make a file playable nor stop it from
      // being so.
      continue;
    }
    anyStream = true;
    // One sound or video stream without a decoder is enough to make the whole file not playable.
    if (avcodec_find_decoder(parameters->codec_id) == nullptr) decodable = false;
  }
  facts.playable = anyStream && decodable;
  if (video != nullptr) {
    facts.hasVideo = true;
    const int rotation = clockwiseRotation(video);
    facts.width = video->codecpar->width;
    facts.height = video->codecpar->height;
    // Size is reported as shown: 1920x1080 stored with a quarter turn becomes 1080x1920.
    if (rotation == 90 || rotation == 270) std::swap(facts.width, facts.height);
    const double fps = nominalFrameRate(video);
    facts.fps = std::isfinite(fps) && fps > 0 ? fps : 0;
    facts.codec = codecName(video->codecpar);
  }
  return facts;
}

NativeResult<double> probeMediaDuration(const std::filesystem::path& path) {
  // Reading the streams' packets only fills in what a whole header already says: its length stays.
  auto input = openInput(path, "The media file could not be read: ", StreamFacts::HeaderWhenComplete);
  if (!input) return std::unexpected(input.error());
  return heldDuration(input->get());
}

// Stretches to exactly the given size, so keeping the proportions is up to the caller. Rows are
// packed without padding, width * 3 bytes each, in both source and result.
NativeResult<image::RgbImage> scaleRgb(const image::RgbImage& source, int width, int height) {
  SwsPtr scaler(sws_getContext(source.width, source.height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_RGB24, SWS_AREA,
                               nullptr, nullptr, nullptr));
  if (!scaler) return fail(ErrorCode::ioError, "A thumbnail could not be created for the image");
  image::RgbImage out;
  out.width = width;
  out.height = height;
  // The cast comes first so that the product is not computed in int. The buffer is kScaleSlack
  // bytes longer while swscale writes to it and is then cut back, so 160x90 ends as 43200 bytes.
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  out.pixels.resize(size + kScaleSlack);
  const std::uint8_t* in[1] = {source.pixels.data()};
  const int inStride[1] = {source.width * 3};
  std::uint8_t* dst[1] = {out.pixels.data()};
  const int dstStride[1] = {width * 3};
  sws_scale(scaler.get(), in, inStride, 0, source.height, dst, dstStride);
  out.pixels.resize(size);
  return out;
}

// Returns the first decoded picture no more than 0.25 s before the wanted time, or the last one
// decoded if the stream ends earlier. It is made to fit maxWidth by maxHeight as shown, keeping
// its proportions.
NativeResult<image::RgbImage> extractFrame(const std::filesystem::path& path, double seconds, int maxWidth,
                                           int maxHeight, int threads) {
  auto opened = openVideoDecoding(path, threads);
  if (!opened) return std::unexpected(opened.error());
  auto& [input, index, stream, codec] = *opened;
  const auto frameFailed = [](std::string reason) {
    return fail(ErrorCode::ioError, "A frame could not be extracted: " + reason);
  };

  const double duration = containerDuration(input.get());
  double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  if (duration > 0) {
    // Staying 0.05 s short of the end lets a request for the very end still meet a picture: 10 s
    // asked of a 10 s file becomes 9.95.
    target = std::min(target, std::max(duration - 0.05, 0.0));
  } else {
    // With no known length the wanted time cannot be checked against the end, so the first picture
    // is taken.
    target = 0;
  }
  constexpr double kTolerance = 0.25;
  const double startOffset =
      stream->start_time != AV_NOPTS_VALUE ? secondsOf(stream->start_time, stream->time_base) : 0.0;
  if (target > 0) {
    // `target` counts from the stream's start, while FFmpeg's timestamps include the start offset.
    // A target of 2 s in a stream starting at 1.5 s, with a time base of 1/600, seeks to 2100; the
    // offset is subtracted again from packet and frame times below.
    const auto timestamp = static_cast<std::int64_t>((target + startOffset) / av_q2d(stream->time_base));
    // A failed seek leaves the reader at the start, which still finds the frame by decoding on.
    av_seek_frame(input.get(), index, timestamp, AVSEEK_FLAG_BACKWARD);
  }

  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  FramePtr chosen(av_frame_alloc());
  if (!packet || !frame || !chosen) return frameFailed("out of memory");
  bool haveFrame = false;
  bool done = false;
  bool draining = false;
  while (!done) {
    if (!draining) {
      int code = av_read_frame(input.get(), packet.get());
      if (code < 0) {
        // Any read failure, the end of the file included, ends the reading. The null packet makes
        // the decoder hand out the pictures it still holds.
        draining = true;
        avcodec_send_packet(codec.get(), nullptr);
      } else {
        if (packet->stream_index == index) {
          // Frames no other frame refers to are skipped while they are clearly before the target.
          const double packetTime =
              packet->pts != AV_NOPTS_VALUE ? secondsOf(packet->pts, stream->time_base) - startOffset : target;
          // For a target of 5 s, skipping applies to packets before 4.65 s, a margin of 0.1 s
          // below the earliest picture accepted. It is set before the packet is sent, and a packet
          // without a time counts as being at the target and is decoded in full.
          codec->skip_frame = packetTime < target - kTolerance - 0.1 ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
          avcodec_send_packet(codec.get(), packet.get());
        }
        av_packet_unref(packet.get());
      }
    }
    while (true) {
      int code = avcodec_receive_frame(codec.get(), frame.get());
      // The decoder wants more input. Emptying it down to this point each time leaves it room for
      // the next packet.
      if (code == AVERROR(EAGAIN)) break;
      if (code < 0) {
        done = true;
        break;
      }
      // av_frame_move_ref does not release what its destination holds, so the previous picture is
      // dropped first. Keeping the newest one here provides the fallback when the stream ends
      // before the target.
      av_frame_unref(chosen.get());
      av_frame_move_ref(chosen.get(), frame.get());
      haveFrame = true;
      const std::int64_t pts = chosen->best_effort_timestamp;
      const double time = pts != AV_NOPTS_VALUE ? secondsOf(pts, stream->time_base) - startOffset : target;
      if (time >= target - kTolerance) {
        done = true;
        break;
      }
    }
  }
  if (!haveFrame) return frameFailed("no frame could be decoded");

  const int rotation = clockwiseRotation(stream);
  const bool turned = rotation == 90 || rotation == 270;
  const int shownWidth = turned ? chosen->height : chosen->width;
  const int shownHeight = turned ? chosen->width : chosen->height;
  if (shownWidth <= 0 || shownHeight <= 0) return frameFailed("the frame has no size");
  // The 1.0 keeps small pictures from being enlarged. A 1920x1080 picture with a quarter turn is
  // shown as 1080x1920; in a box of 320x320 the scale is 1/6 and the result 180x320.
  const double scale =
      std::min({1.0, static_cast<double>(maxWidth) / shownWidth, static_cast<double>(maxHeight) / shownHeight});
  // A very thin picture could round to 0 on one side, which the scaler cannot produce, so a side
  // is at least 1.
  const int outShownWidth = std::max(1, static_cast<int>(std::lround(shownWidth * scale)));
  const int outShownHeight = std::max(1, static_cast<int>(std::lround(shownHeight * scale)));
  // Scaling happens before turning, so the sides are swapped back to the stored orientation:
  // 180x320 as shown is scaled as 320x180.
  const int outWidth = turned ? outShownHeight : outShownWidth;
  const int outHeight = turned ? outShownWidth : outShownHeight;

  SwsPtr scaler(sws_getContext(chosen->width, chosen->height, static_cast<AVPixelFormat>(chosen->format), outWidth,
                               outHeight, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return frameFailed("the frame could not be converted");
  image::RgbImage out;
  out.width = outWidth;
  out.height = outHeight;
  const std::size_t size = static_cast<std::size_t>(outWidth) * outHeight * 3;
  out.pixels.resize(size + kScaleSlack);
  std::uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {outWidth * 3, 0, 0, 0};
  sws_scale(scaler.get(), chosen->data, chosen->linesize, 0, chosen->height, dst, dstStride);
  // The extra bytes go before the turn, so applyOrientation receives exactly width * height * 3
  // bytes.
  out.pixels.resize(size);
  return image::applyOrientation(std::move(out), orientationFor(rotation));
}

}  // namespace kovane::native::ffmpeg
