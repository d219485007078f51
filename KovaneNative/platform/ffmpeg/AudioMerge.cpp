/*
 * Folds a movie's sound tracks into one while its video packets are copied without decoding. A
 * scan for silence comes first: with at most one track that sounds, the file is copied with just
 * that track. Otherwise one pass over the input sends video packets to the muxer and sound packets
 * through their decoders, a shared filter graph that resamples and sums them, and the AAC encoder.
 * Both routes end in one writer, which converts times to the output's units. The result is built
 * in a working file and takes the input's place only once it is complete and closed.
 */
#include "platform/ffmpeg/AudioMerge.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/ffmpeg/AacEncoder.h"
#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/MovieContainer.h"
#include "platform/ffmpeg/RegularMovie.h"
#include "platform/ffmpeg/RisingTimes.h"
#include "platform/ffmpeg/SoundScan.h"
#include "platform/ffmpeg/StretchEncoder.h"
#include "platform/files/WorkingFile.h"
#include "render/SoftLimiter.h"

namespace kovane::native::ffmpeg {
namespace {

// The sound every recording is written with.
constexpr int kSampleRate = 48000;
constexpr std::int64_t kAacBitRate = 160000;

// Freeing the graph also frees the filters in it, so the AVFilterContext pointers held elsewhere
// are borrowed and end with it. The call wants the address of a pointer to clear, and the by-value
// parameter serves.
struct GraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// What a merge that reserved too little room for its index fails with, to be made again without.
constexpr std::string_view kIndexRoomShort = "the room kept for the index was too small";

NativeError mergeFailed(std::string_view reason) {
  return NativeError{ErrorCode::internal, fmt::format("The audio tracks could not be merged: {}", reason)};
}

// One decoded sound track feeding the mix.
struct AudioInput {
  // Index in the input file, not in the output.
  int streamIndex = -1;
  CodecContextPtr decoder;
  // Belongs to the graph; null until buildMix has linked this track.
  AVFilterContext* source = nullptr;
};

// The new filter is owned by the graph, so a caller that gives up halfway has nothing to free.
// Empty `args` are passed as null.
NativeResult<AVFilterContext*> makeFilter(AVFilterGraph& graph, const char* name, const std::string& label,
                                          const std::string& args) {
  AVFilterContext* filter = nullptr;
  const int code = avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), label.c_str(),
                                                args.empty() ? nullptr : args.c_str(), nullptr, &graph);
  if (code < 0) return std::unexpected(NativeError{ErrorCode::internal, "The audio tracks could not be read together"});
  return filter;
}

// Each track resampled onto the file's timeline (gaps filled with silence), all of them summed,
// then shaped for the encoder.
NativeResult<AVFilterContext*> buildMix(AVFilterGraph& graph, std::vector<AudioInput>& inputs,
                                        const AVFormatContext& in, const AVCodecContext& encoder) {
  // With normalize=0 the tracks are added at full level: samples of 0.3 and 0.4 give 0.7, where
  // normalizing would scale them down. duration=longest keeps the mix going until the last track
  // has ended.
  auto mix = makeFilter(graph, "amix", "mix",
                        fmt::format("inputs={}:duration=longest:dropout_transition=0:normalize=0", inputs.size()));
  if (!mix) return mix;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const AVCodecContext& d = *inputs[i].decoder;
    char layout[128] = {};
    av_channel_layout_describe(&d.ch_layout, layout, sizeof layout);
    // decode() pushes frames with times in the stream's own unit, so the source has to be declared
    // with that same time base.
    const AVRational base = in.streams[inputs[i].streamIndex]->time_base;
    auto source = makeFilter(graph, "abuffer", fmt::format("in{}", i),
                             fmt::format("time_base={}/{}:sample_rate={}:sample_fmt={}:channel_layout={}", base.num,
                                         base.den, d.sample_rate, av_get_sample_fmt_name(d.sample_fmt), layout));
    if (!source) return source;
    // Placed by its own timestamps, whatever its packets' timing: gaps become silence, overlaps
    // are dropped, and a track that starts late starts late in the mix.
    auto align = makeFilter(graph, "aresample", fmt::format("align{}", i),
                            fmt::format("{}:async=1:min_hard_comp=0.05:first_pts=0", kSampleRate));
    if (!align) return align;
    // Track i takes input pad i of the mix. The pad count was fixed from inputs.size(), and the
    // graph cannot be configured with a pad left open.
    if (avfilter_link(*source, 0, *align, 0) < 0 || avfilter_link(*align, 0, *mix, static_cast<unsigned>(i)) < 0) {
      return std::unexpected(NativeError{ErrorCode::internal, "The audio tracks could not be read together"});
    }
    inputs[i].source = *source;
  }
  char layout[128] = {};
  av_channel_layout_describe(&encoder.ch_layout, layout, sizeof layout);
  // Brings the sum to the sample format, rate and layout the encoder was opened with, whatever
  // format the mixer works in.
  auto shape = makeFilter(graph, "aformat", "shape",
                          fmt::format("sample_fmts={}:sample_rates={}:channel_layouts={}",
                                      av_get_sample_fmt_name(encoder.sample_fmt), encoder.sample_rate, layout));
  if (!shape) return shape;
  auto sink = makeFilter(graph, "abuffersink", "out", "");
  if (!sink) return sink;
  // Configuring checks the links and settles the formats, so it comes after the last link and
  // before the first frame is pushed.
  if (avfilter_link(*mix, 0, *shape, 0) < 0 || avfilter_link(*shape, 0, *sink, 0) < 0 ||
      avfilter_graph_config(&graph, nullptr) < 0) {
    return std::unexpected(NativeError{ErrorCode::internal, "The audio tracks could not be read together"});
  }
  // The AAC encoder works on frames of a fixed size, while decoded frames may have other lengths;
  // the sink regroups the samples to fit.
  av_buffersink_set_frame_size(*sink, static_cast<unsigned>(encoder.frame_size));
  return *sink;
}

// The merge itself, from the opened file into `temporary`.
class Merger {
 public:
  // The count of output streams is not known yet, so rising_ starts with none and is replaced in
  // run() before the first packet is written.
  Merger(AVFormatContext& in, AVFormatContext& out, files::WorkingFile& file)
      : in_(in), out_(out), rising_(0), writeback_(file) {}

  // `reserveIndex`: room for the index is kept at the start (see writeHeaderIndexFirst).
  NativeStatus run(const std::vector<int>& audioStreams, bool reserveIndex) {
    // Output index for each input stream, -1 where it is not copied. An input of video, sound,
    // sound gives 0, -1, -1, and the mixed track then becomes output stream 1.
    std::vector<int> videoMap(in_.nb_streams, -1);
    for (unsigned i = 0; i < in_.nb_streams; ++i) {
      const AVStream& s = *in_.streams[i];
      // Cover art also counts as a video stream but holds a still picture, so it is left out, as
      // are subtitle and data streams.
      if (s.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s.disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
      AVStream* copy = addCopiedStream(out_, s);
      if (copy == nullptr) return fail(ErrorCode::internal, "The video could not be carried over unchanged");
      videoMap[i] = copy->index;
    }
    for (int stream : audioStreams) {
      const AVCodecParameters* parameters = in_.streams[stream]->codecpar;
      const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
      CodecContextPtr decoder(avcodec_alloc_context3(codec));
      if (codec == nullptr || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
          avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return fail(ErrorCode::internal, "The audio tracks could not be read together");
      }
      // libavcodec needs the unit of the packet times to move a frame's time forward when it drops
      // padding samples from its start.
      decoder->pkt_timebase = in_.streams[stream]->time_base;
      inputs_.push_back({stream, std::move(decoder), nullptr});
    }
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    // The sum is not limited; what the encoder checks is sound that went in below the soft
    // limiter's bound, as an export's folded sound does.
    encoder_ = StretchEncoder::open(kSampleRate, stereo, kAacBitRate, (out_.oformat->flags & AVFMT_GLOBALHEADER) != 0,
                                    render::kSoftLimitBound);
    if (!encoder_) return fail(ErrorCode::internal, "A merged audio track could not be added");
    const AVCodecContext& model = encoder_->model();
    AVStream* audio = avformat_new_stream(&out_, nullptr);
    if (audio == nullptr || avcodec_parameters_from_context(audio->codecpar, &model) < 0) {
      return fail(ErrorCode::internal, "A merged audio track could not be added");
    }
    audio->time_base = model.time_base;
    audioIndex_ = audio->index;

    // The last output stream has been added, so the count is final here.
    rising_ = RisingTimes(out_.nb_streams);
    graph_.reset(avfilter_graph_alloc());
    auto sink = buildMix(*graph_, inputs_, in_, encoder_->model());
    if (!sink) return std::unexpected(sink.error());
    sink_ = *sink;
    // The header describes the streams, so it follows the setup of all of them. A count of 0
    // stands for no reserved room.
    if (const int header = writeHeaderIndexFirst(out_, reserveIndex ? samples(audioStreams) : 0); header < 0) {
      return fail(ErrorCode::internal, "The merge could not be started: " + errorText(header));
    }

    PacketPtr packet(av_packet_alloc());
    for (;;) {
      const int code = av_read_frame(&in_, packet.get());
      if (code == AVERROR_EOF) break;
      if (code < 0) return std::unexpected(mergeFailed(errorText(code)));
      const int stream = packet->stream_index;
      // A packet that is neither copied video nor a mixed track falls through both branches and is
      // dropped.
      if (videoMap[static_cast<std::size_t>(stream)] >= 0) {
        if (auto written = write(*packet, in_.streams[stream]->time_base, videoMap[stream]); !written) return written;
      } else if (AudioInput* input = inputFor(stream)) {
        if (auto fed = decode(*input, packet.get()); !fed) return fed;
      }
      // One packet serves the whole loop. The muxer has already emptied a video packet, for which
      // this does nothing; a sound packet still holds its data.
      av_packet_unref(packet.get());
      // Collected after every input packet, so that encoded sound reaches the interleaving muxer
      // along with the pictures around it instead of all at the end.
      if (auto encoded = writeEncoded(encoder_->ready()); !encoded) return encoded;
      writeback_.after(out_);
    }
    // Each decoder is emptied before its source is closed, since the frames it still holds could
    // not enter the mix afterwards.
    for (auto& input : inputs_) {
      if (auto fed = decode(input, nullptr); !fed) return fed;
      // The end of this track.
      if (const int ended = av_buffersrc_add_frame(input.source, nullptr); ended < 0) {
        return std::unexpected(mergeFailed(errorText(ended)));
      }
    }
    // The last source was closed after decode() had drained the mix, and closing it can release
    // the final samples.
    if (auto drained = drainMix(); !drained) return drained;
    if (auto encoded = writeEncoded(encoder_->finish()); !encoded) return encoded;
    if (const int r = av_write_trailer(&out_); r < 0) {
      // With room reserved, EINVAL from the trailer is taken to mean that the index did not fit.
      // The bare text is returned, without mergeFailed's prefix, because mergeAudioTracksInPlace
      // compares it whole.
      if (reserveIndex && r == AVERROR(EINVAL))
        return std::unexpected(NativeError{ErrorCode::internal, std::string(kIndexRoomShort)});
      return std::unexpected(mergeFailed(errorText(r)));
    }
    // Output is buffered, so a failed write may show up only in this field and not in an earlier
    // return code.
    if (out_.pb->error < 0) return std::unexpected(mergeFailed(errorText(out_.pb->error)));
    return {};
  }

 private:
  // The pointer leads into inputs_, which no longer grows once the setup in run() is done.
  AudioInput* inputFor(int stream) {
    for (auto& input : inputs_) {
      if (input.streamIndex == stream) return &input;
    }
    return nullptr;
  }

  // Sends a packet (or the end, with null) to a track's decoder and its frames into the mix.
  NativeStatus decode(AudioInput& input, const AVPacket* packet) {
    // A decoder that has already reached its end answers EOF, which is no failure here.
    if (int code = avcodec_send_packet(input.decoder.get(), packet); code < 0 && code != AVERROR_EOF) {
      return std::unexpected(mergeFailed(errorText(code)));
    }
    // Taking out every frame now leaves the decoder free to accept the next packet.
    for (;;) {
      const int code = avcodec_receive_frame(input.decoder.get(), frame_.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) break;
      if (code < 0) return std::unexpected(mergeFailed(errorText(code)));
      // A frame may lack a pts of its own, and the resampler places sound by this time; the
      // decoder's best estimate fills the gap.
      frame_->pts = frame_->best_effort_timestamp;
      if (int pushed = av_buffersrc_add_frame_flags(input.source, frame_.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
          pushed < 0) {
        return std::unexpected(mergeFailed(errorText(pushed)));
      }
      av_frame_unref(frame_.get());
    }
    return drainMix();
  }

  // The mix as it comes out of the filters, handed to the encoder in order.
  NativeStatus drainMix() {
    // EAGAIN means that the mix waits for more sound from some track, so the caller goes on
    // reading. It is not an error.
    for (;;) {
      const int code = av_buffersink_get_frame(sink_, mixed_.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return std::unexpected(mergeFailed(errorText(code)));
      FramePtr frame(av_frame_alloc());
      // Hands over the buffers without copying samples and leaves mixed_ blank for the next round.
      av_frame_move_ref(frame.get(), mixed_.get());
      encoder_->push(std::move(frame));
    }
  }

  // Passes on an encoder failure unchanged and stops at the first packet that cannot be written.
  NativeStatus writeEncoded(NativeResult<std::vector<PacketPtr>> packets) {
    if (!packets) return std::unexpected(packets.error());
    for (auto& packet : *packets) {
      if (auto written = write(*packet, encoder_->model().time_base, audioIndex_); !written) return written;
    }
    return {};
  }

  // The samples the output will hold: the pictures copied, and the mix as long as the file.
  std::int64_t samples(const std::vector<int>& audioStreams) const {
    const double duration = in_.duration > 0 ? static_cast<double>(in_.duration) / AV_TIME_BASE : 0;
    // An AAC packet holds 1024 samples. A minute of sound gives 2812.5, cut to 2812, and the 2
    // added make 2814, which covers the part packet.
    std::int64_t count = static_cast<std::int64_t>(duration * kSampleRate / 1024) + 2;
    for (unsigned i = 0; i < in_.nb_streams; ++i) {
      const bool audio = std::find(audioStreams.begin(), audioStreams.end(), static_cast<int>(i)) != audioStreams.end();
      if (!audio && in_.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        count += expectedSamples(*in_.streams[i], duration);
    }
    // Without a known duration there is nothing to estimate from, and 0 asks for no room.
    return duration > 0 ? count : 0;
  }

  // Takes the packet's contents; its times go from `from` to the output stream's time base.
  NativeStatus write(AVPacket& packet, AVRational from, int index) {
    packet.stream_index = index;
    // The output time base is read from the stream each time, because the muxer may have changed
    // it while writing the header.
    av_packet_rescale_ts(&packet, from, out_.streams[index]->time_base);
    // The byte position belonged to the input file.
    packet.pos = -1;
    // Comes after the rescaling, whose rounding can make two times equal. In milliseconds, sample
    // times 1024 and 2048 become 21 and 43.
    rising_.fit(packet);
    if (const int code = av_interleaved_write_frame(&out_, &packet); code < 0) {
      return std::unexpected(mergeFailed(errorText(code)));
    }
    return {};
  }

  AVFormatContext& in_;
  AVFormatContext& out_;
  std::vector<AudioInput> inputs_;
  std::unique_ptr<StretchEncoder> encoder_;
  GraphPtr graph_;
  // Borrowed from graph_, like the sources in inputs_.
  AVFilterContext* sink_ = nullptr;
  int audioIndex_ = -1;
  RisingTimes rising_;
  EarlyWriteback writeback_;
  FramePtr frame_{av_frame_alloc()};
  FramePtr mixed_{av_frame_alloc()};
};

// In file order, which decides both the mixer pad of a track and which one is kept when none
// sounds.
std::vector<int> audioStreamsOf(const AVFormatContext& in) {
  std::vector<int> streams;
  for (unsigned i = 0; i < in.nb_streams; ++i) {
    if (in.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) streams.push_back(static_cast<int>(i));
  }
  return streams;
}

}  // namespace

namespace {

// The mix of every sound track into a working file beside the file, which then takes its place.
NativeStatus mixInPlace(const std::filesystem::path& path, bool reserveIndex) {
  // Opened afresh for each attempt, since the merge reads it to its end.
  auto input = openInput(path, "The audio tracks could not be read: ");
  if (!input) return std::unexpected(input.error());
  const std::vector<int> audio = audioStreamsOf(**input);
  auto working = files::WorkingFile::beside(path);
  if (!working) return std::unexpected(mergeFailed(working.error().message));
  // The lambda's scope ends the merger and the output context before the working file is
  // published.
  auto merged = [&]() -> NativeStatus {
    AVFormatContext* raw = nullptr;
    if (const int r = avformat_alloc_output_context2(&raw, nullptr, muxerKeepingContainer(**input, path),
                                                     working->path().c_str());
        r < 0) {
      return std::unexpected(mergeFailed(errorText(r)));
    }
    OutputFormatPtr output(raw);
    if (const int r = avio_open(&output->pb, working->path().c_str(), AVIO_FLAG_WRITE); r < 0) {
      return std::unexpected(mergeFailed(errorText(r)));
    }
    Merger merger(**input, *output, *working);
    auto done = merger.run(audio, reserveIndex);
    // Closed here and not left to the handle, so that a failure to write the last buffered bytes
    // stops the publishing.
    if (done && avio_closep(&output->pb) < 0) done = std::unexpected(mergeFailed("the file could not be closed"));
    return done;
  }();
  if (!merged) return merged;
  input->reset();
  if (auto replaced = working->publish(files::AtTarget::replace); !replaced) {
    return std::unexpected(mergeFailed(replaced.error().message));
  }
  return {};
}

}  // namespace

// Chooses the cheapest way that works: leave the file alone, copy it with one track, or mix. The
// tracks are listed in an inner scope so that the input is closed before the file is opened again.
NativeStatus mergeAudioTracksInPlace(const std::filesystem::path& path) {
  std::vector<int> audio;
  {
    // A whole header names every track: a file with one sound track is left without reading on.
    auto input = openInput(path, "The audio tracks could not be read: ", StreamFacts::HeaderWhenComplete);
    if (!input) return std::unexpected(input.error());
    audio = audioStreamsOf(**input);
  }
  if (audio.size() < 2) return {};

  // A track of digital silence adds nothing: with at most one track that sounds, that one (or the
  // first, when none does) is kept as it is, and nothing is encoded again.
  auto sounding = soundingStreams(path);
  if (!sounding) return std::unexpected(sounding.error());
  if (sounding->size() <= 1) {
    // With sound tracks 1 and 2 of which only 2 sounds, 2 is kept; with both silent, 1 is.
    const int kept = sounding->empty() ? audio.front() : *sounding->begin();
    RegularMovieCopy copy{.failureCode = ErrorCode::internal};
    // Streams other than sound all pass.
    copy.keep = [kept](const AVStream& stream) {
      return stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || stream.index == kept;
    };
    auto copied = copyAsRegularMovie(path, path, copy);
    if (!copied) return std::unexpected(mergeFailed(copied.error().message));
    return {};
  }

  auto mixed = mixInPlace(path, true);
  // Only the shortage of index room is worth a second run, which decodes and encodes everything
  // again. The failed one left `path` as it was.
  if (mixed || mixed.error().message != kIndexRoomShort) return mixed;
  return mixInPlace(path, false);
}

}  // namespace kovane::native::ffmpeg
