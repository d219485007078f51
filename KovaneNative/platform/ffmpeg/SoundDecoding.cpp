/*
 * Reads one sound stream of a file as interleaved float frames at a chosen rate and channel count,
 * and changes the tempo of 48 kHz stereo sound. SoundStreamReader keeps a sliding buffer placed on
 * the file's timeline: a read seeks if it must, decodes until the buffer covers the request,
 * copies it out and drops what lies before it. TempoStretch pushes frames through an FFmpeg filter
 * graph and collects whatever comes out; its finish call comes after the last push, to bring out
 * the tail. Positions are counted in frames at the output rate, one sample for each channel.
 */
#include "platform/ffmpeg/SoundDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/InputOpening.h"

namespace kovane::native::ffmpeg {
namespace {

struct GraphFree {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// Reading further ahead than this seeks instead of decoding through.
constexpr double kSeekAheadSeconds = 1.0;

}  // namespace

// Everything a reader owns. The buffer's place is meaningful only while anchored is true; a seek
// empties the buffer and clears both flags, and the next decoded frame sets the place again.
struct SoundStreamReader::State {
  std::unique_ptr<MediaInput> input;
  int stream = -1;
  AVRational timeBase{1, 1};
  CodecContextPtr codec;
  PacketPtr packet{av_packet_alloc()};
  FramePtr decoded{av_frame_alloc()};
  SwrPtr resampler;
  int rate = 48000;
  int channels = 2;
  std::vector<float> buffer;  // interleaved frames from bufferStart on
  std::int64_t bufferStart = 0;
  bool anchored = false;  // bufferStart is known (set by the first frame after a start or seek)
  bool ended = false;
  std::vector<float> scratch;

  // buffer.size() counts floats, so it is divided by the channels: 9600 floats in stereo are 4800
  // frames.
  std::int64_t bufferEnd() const { return bufferStart + static_cast<std::int64_t>(buffer.size()) / channels; }

  NativeStatus makeResampler() {
    AVChannelLayout in{};
    // A stream may give only a channel count, or not even that; the resampler needs a definite
    // layout, so the usual one for that count is used, mono at least.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels == 0) {
      av_channel_layout_default(&in, std::max(1, codec->ch_layout.nb_channels));
    } else {
      av_channel_layout_copy(&in, &codec->ch_layout);
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels);
    SwrContext* raw = nullptr;
    int code = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, rate, &in, codec->sample_fmt, codec->sample_rate, 0,
                                   nullptr);
    // A mono source plays on every output channel at its own level (the default mix lowers it by 3 dB).
    if (code >= 0 && in.nb_channels == 1 && channels > 1) {
      // One coefficient for each output channel, as there is a single input. The matrix has to be
      // set before swr_init, which otherwise builds the default mix.
      const std::vector<double> matrix(static_cast<std::size_t>(channels), 1.0);
      code = swr_set_matrix(raw, matrix.data(), 1);
    }
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (code < 0 || (code = swr_init(raw)) < 0) {
      swr_free(&raw);
      return std::unexpected(NativeError::platform(errorText(code)));
    }
    resampler.reset(raw);
    return {};
  }

  // Decodes one frame and appends its resampled sound at its place; false at the end.
  NativeResult<bool> decodeMore() {
    // Asks the decoder first and reads a packet only when it wants more input, so a packet that
    // holds several frames is used up before the next is read.
    while (true) {
      int code = avcodec_receive_frame(codec.get(), decoded.get());
      if (code == 0) {
        auto appended = append(decoded.get());
        av_frame_unref(decoded.get());
        if (!appended) return std::unexpected(appended.error());
        return true;
      }
      if (code == AVERROR_EOF) {
        ended = true;
        return false;
      }
      if (code != AVERROR(EAGAIN)) return std::unexpected(NativeError::platform(errorText(code)));
      code = av_read_frame(input->format(), packet.get());
      if (code == AVERROR_EOF) {
        // A null packet at the end of the file makes the decoder give up the frames it still
        // holds; the loop then goes on until it reports its own end.
        avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
      if (packet->stream_index == stream) {
        code = avcodec_send_packet(codec.get(), packet.get());
        // A damaged packet is skipped rather than ending the read. The jump it leaves in the
        // timestamps is filled with silence by append when it is long enough.
        if (code < 0 && code != AVERROR_INVALIDDATA && code != AVERROR(EAGAIN)) {
          av_packet_unref(packet.get());
          return std::unexpected(NativeError::platform(errorText(code)));
        }
      }
      av_packet_unref(packet.get());
    }
  }

  NativeStatus append(const AVFrame* frame) {
    // An upper bound that counts samples held inside the resampler; swr_convert returns how many
    // were really made, and only those are kept below.
    const int room = swr_get_out_samples(resampler.get(), frame->nb_samples);
    scratch.resize(static_cast<std::size_t>(std::max(room, 0)) * channels);
    auto* out = reinterpret_cast<std::uint8_t*>(scratch.data());
    const int made = swr_convert(resampler.get(), &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                 frame->nb_samples);
    if (made < 0) return std::unexpected(NativeError::platform(errorText(made)));
    std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts != AV_NOPTS_VALUE) {
      // Converts the timestamp to output frames: 44100 in a 1/44100 time base is 1 s, so 48000 at
      // a rate of 48000. The first timed frame after a start or seek fixes where the buffer
      // begins. Later ones are only compared with the buffer's end, and a difference of up to a
      // fiftieth of a second is taken as jitter. At 48000 that is 960 frames: with the end at
      // 48000, a frame at 50000 adds 2000 silent frames first, while one at 48500 is joined on
      // directly.
      const auto at = static_cast<std::int64_t>(std::llround(static_cast<double>(pts) * av_q2d(timeBase) * rate));
      if (!anchored) {
        bufferStart = at;
        buffer.clear();
        anchored = true;
      } else if (at > bufferEnd() + rate / 50) {
        // A hole in the timestamps is silence.
        buffer.resize(buffer.size() + static_cast<std::size_t>(at - bufferEnd()) * channels, 0.0f);
      }
    } else if (!anchored) {
      anchored = true;
    }
    buffer.insert(buffer.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(made) * channels);
    return {};
  }

  NativeStatus seek(std::int64_t position) {
    const double seconds = static_cast<double>(position) / rate;
    // Rounded down, and passed below as the latest allowed point, so decoding starts at or before
    // the wanted position and runs forward to it.
    const auto target = static_cast<std::int64_t>(std::floor(seconds / av_q2d(timeBase)));
    if (avformat_seek_file(input->format(), stream, INT64_MIN, target, target, AVSEEK_FLAG_BACKWARD) < 0) {
      // When no such point is found, the earliest position is asked for instead.
      avformat_seek_file(input->format(), stream, INT64_MIN, INT64_MIN, INT64_MIN, 0);
    }
    // The decoder still holds frames from the old place; flushing discards them and also lets it
    // take packets again after it had reached its end.
    avcodec_flush_buffers(codec.get());
    buffer.clear();
    anchored = false;
    ended = false;
    // A new resampler, because the old one keeps samples from before the seek that would run into
    // the new sound.
    return makeResampler();
  }
};

SoundStreamReader::SoundStreamReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
SoundStreamReader::~SoundStreamReader() = default;

// Both sampleRate and channels must be above 0, since later calculations divide by them.
NativeResult<std::unique_ptr<SoundStreamReader>> SoundStreamReader::open(const std::filesystem::path& path, int ordinal,
                                                                         int sampleRate, int channels) {
  auto input = MediaInput::open(path);
  if (!input) return std::unexpected(input.error());
  auto state = std::make_unique<State>();
  state->rate = sampleRate;
  state->channels = channels;
  state->stream = (*input)->soundStream(ordinal);
  if (state->stream < 0) return std::unexpected(NativeError::platform("the file has no such sound stream"));
  AVStream* stream = (*input)->format()->streams[state->stream];
  state->timeBase = stream->time_base;
  // Tells the demuxer to skip the other streams' packets, such as a movie's pictures, so they need
  // not be read only to be thrown away.
  for (unsigned i = 0; i < (*input)->format()->nb_streams; ++i) {
    if (static_cast<int>(i) != state->stream) (*input)->format()->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) return std::unexpected(NativeError::platform("no decoder for the sound"));
  state->codec.reset(avcodec_alloc_context3(decoder));
  avcodec_parameters_to_context(state->codec.get(), stream->codecpar);
  // Set before opening, so the decoder knows the unit of its packets' timestamps when it has to
  // adjust them.
  state->codec->pkt_timebase = stream->time_base;
  int code = avcodec_open2(state->codec.get(), decoder, nullptr);
  if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
  state->input = std::move(*input);
  auto made = state->makeResampler();
  if (!made) return std::unexpected(made.error());
  return std::unique_ptr<SoundStreamReader>(new SoundStreamReader(std::move(state)));
}

// Fills out, which must hold count * channels floats. Frames the file has no sound for, before its
// first or after its last, come back as zeros and not as an error.
NativeStatus SoundStreamReader::read(std::int64_t position, std::size_t count, float* out) {
  State& s = *state_;
  const auto end = position + static_cast<std::int64_t>(count);
  const bool behind = s.anchored && position < s.bufferStart;
  const std::int64_t reached = s.anchored ? s.bufferEnd() : 0;
  // Before anything is decoded the reader counts as standing at 0. At 48000, with the buffer
  // ending at 96000, a read at 100000 decodes through the gap, while one at 150000 is 54000 frames
  // ahead and seeks.
  if (behind || position - reached > static_cast<std::int64_t>(kSeekAheadSeconds * s.rate)) {
    auto sought = s.seek(position);
    if (!sought) return sought;
  }
  while (!s.ended && (!s.anchored || s.bufferEnd() < end)) {
    auto more = s.decodeMore();
    if (!more) return std::unexpected(more.error());
  }
  for (std::int64_t f = position; f < end; ++f) {
    float* dst = out + (f - position) * s.channels;
    if (s.anchored && f >= s.bufferStart && f < s.bufferEnd()) {
      std::memcpy(dst, s.buffer.data() + (f - s.bufferStart) * s.channels, sizeof(float) * s.channels);
    } else {
      std::fill(dst, dst + s.channels, 0.0f);
    }
  }
  // What lies before this read is not asked for again unless a seek brings it back.
  if (s.anchored && position > s.bufferStart) {
    // Dropping stops at position and not at end, so reading the same place again needs no seek.
    // When the position lies beyond the buffer, the whole buffer goes and bufferStart moves to its
    // old end.
    const auto drop = std::min<std::int64_t>(position - s.bufferStart, s.bufferEnd() - s.bufferStart);
    s.buffer.erase(s.buffer.begin(), s.buffer.begin() + static_cast<std::ptrdiff_t>(drop) * s.channels);
    s.bufferStart += drop;
  }
  return {};
}

// Known only once the decoder has run out, and unknown again after a seek. A stream that ended
// without giving a frame ends at 0.
std::optional<std::int64_t> SoundStreamReader::end() const {
  if (!state_->ended) return std::nullopt;
  return state_->anchored ? state_->bufferEnd() : 0;
}

// The source and sink belong to the graph and are freed with it.
struct TempoStretch::State {
  GraphPtr graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  FramePtr frame{av_frame_alloc()};
  std::int64_t pts = 0;

  // Appends to out without clearing it. Running dry is success: the graph either needs more input
  // or has finished.
  NativeStatus drain(std::vector<float>& out) {
    while (true) {
      const int code = av_buffersink_get_frame(sink, frame.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
      const auto* data = reinterpret_cast<const float*>(frame->data[0]);
      out.insert(out.end(), data, data + static_cast<std::ptrdiff_t>(frame->nb_samples) * 2);
      av_frame_unref(frame.get());
    }
  }
};

TempoStretch::TempoStretch(std::unique_ptr<State> state) : state_(std::move(state)) {}
TempoStretch::~TempoStretch() = default;

NativeResult<std::unique_ptr<TempoStretch>> TempoStretch::make(double rate) {
  // Written as !(rate > 0) so that NaN is refused too. Infinity has to be refused because dividing
  // it by 100 would never end the first loop below.
  if (!(rate > 0) || !std::isfinite(rate)) return std::unexpected(NativeError::platform("invalid tempo"));
  auto state = std::make_unique<State>();
  state->graph.reset(avfilter_graph_alloc());
  // atempo takes 0.5 to 100 at a time; beyond that the factor is split across several.
  std::string chain;
  // A rate of 250 becomes atempo=100 followed by 2.5; 0.125 becomes three stages of 0.5. The
  // factors multiply back to the rate.
  double r = rate;
  while (r > 100) {
    chain += "atempo=100,";
    r /= 100;
  }
  while (r < 0.5) {
    chain += "atempo=0.5,";
    r /= 0.5;
  }
  chain += fmt::format("atempo={:.17g}", r);
  // This format is what push fills in and what drain relies on when it takes two floats for each
  // frame.
  int code = avfilter_graph_create_filter(&state->source, avfilter_get_by_name("abuffer"), "in",
                                          "sample_rate=48000:sample_fmt=flt:channel_layout=stereo:time_base=1/48000",
                                          nullptr, state->graph.get());
  if (code >= 0) {
    code = avfilter_graph_create_filter(&state->sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                        state->graph.get());
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (code >= 0) {
    // Named from the chain's point of view: the source's open output feeds the chain's start, and
    // the chain's end feeds the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = state->source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = state->sink;
    code = avfilter_graph_parse_ptr(state->graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
  }
  // Parsing leaves in these lists whatever it did not link, so they are freed on success and
  // failure alike.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (code >= 0) code = avfilter_graph_config(state->graph.get(), nullptr);
  if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
  return std::unique_ptr<TempoStretch>(new TempoStretch(std::move(state)));
}

// Output does not match input call by call, since the filter holds sound back until it has enough.
// A count of 0 only collects what is ready.
NativeStatus TempoStretch::push(const float* frames, std::size_t count, std::vector<float>& out) {
  State& s = *state_;
  if (count > 0) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = 48000;
    av_channel_layout_default(&f->ch_layout, 2);
    f->nb_samples = static_cast<int>(count);
    f->pts = s.pts;
    // Times run on from one push to the next, so the graph sees one unbroken stream.
    s.pts += static_cast<std::int64_t>(count);
    int code = av_frame_get_buffer(f, 0);
    if (code >= 0) {
      std::memcpy(f->data[0], frames, count * 2 * sizeof(float));
      code = av_buffersrc_add_frame(s.source, f);
    }
    // On success the graph has taken the frame's data and this frees only the empty shell; on
    // failure it frees the data as well.
    av_frame_free(&f);
    if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
  }
  return s.drain(out);
}

NativeStatus TempoStretch::finish(std::vector<float>& out) {
  State& s = *state_;
  // A null frame marks the end of input, so the filter lets go of what it was holding. AVERROR_EOF
  // is accepted because the input is then closed already.
  const int code = av_buffersrc_add_frame(s.source, nullptr);
  if (code < 0 && code != AVERROR_EOF) return std::unexpected(NativeError::platform(errorText(code)));
  return s.drain(out);
}

}  // namespace kovane::native::ffmpeg
