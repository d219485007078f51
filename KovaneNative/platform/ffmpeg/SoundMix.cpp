#include "platform/ffmpeg/SoundMix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/InputOpening.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

// Samples of one stream that follow each other without a hole, from `start` on the timeline.
struct Run {
  std::int64_t start = 0;
  std::vector<float> samples;
  std::size_t dropped = 0;  // samples[0, dropped) are handed out

  std::int64_t end() const { return start + static_cast<std::int64_t>(samples.size()); }
};

// One sound stream: its decoder, its resampler and its samples not handed out yet. A hole in its
// timestamps starts a new run rather than being filled, so a damaged timestamp costs no memory.
struct Stream {
  int index = -1;
  AVRational timeBase{1, 1};
  std::int64_t limit = kUnbounded;  // the sample after its last, from the container's duration
  CodecContextPtr codec;
  SwrPtr resampler;
  std::deque<Run> runs;
  bool anchored = false;  // its place on the timeline is known (from the first decoded frame's time)
  bool ended = false;
  std::int64_t endOfRuns = 0;

  std::int64_t reached() const { return std::min(endOfRuns, limit); }
  void append(std::int64_t at, const float* from, std::size_t count) {
    if (runs.empty() || at != runs.back().end()) runs.push_back(Run{at, {}, 0});
    runs.back().samples.insert(runs.back().samples.end(), from, from + count);
    endOfRuns = runs.back().end();
  }
  // Adds its samples in [from, to) to `mixed`, which starts at `from`.
  void addTo(std::vector<float>& mixed, std::int64_t from, std::int64_t to) const {
    to = std::min(to, limit);
    for (const auto& run : runs) {
      const std::int64_t first = std::max(from, run.start + static_cast<std::int64_t>(run.dropped));
      const std::int64_t last = std::min(to, run.end());
      for (std::int64_t p = first; p < last; ++p) {
        mixed[static_cast<std::size_t>(p - from)] += run.samples[static_cast<std::size_t>(p - run.start)];
      }
    }
  }
  void dropBefore(std::int64_t position) {
    while (!runs.empty() && runs.front().end() <= position) runs.pop_front();
    if (runs.empty()) return;
    Run& front = runs.front();
    front.dropped =
        static_cast<std::size_t>(std::clamp<std::int64_t>(position - front.start, 0, front.end() - front.start));
    // Compacted now and then rather than on every block.
    if (front.dropped > 65536 && front.dropped * 2 > front.samples.size()) {
      front.samples.erase(front.samples.begin(), front.samples.begin() + static_cast<std::ptrdiff_t>(front.dropped));
      front.start += static_cast<std::int64_t>(front.dropped);
      front.dropped = 0;
    }
  }
};

// The mix is handed out in blocks of at most this many samples, so a long stretch with no sound
// never needs one large buffer.
constexpr std::int64_t kMostAtOnce = 1 << 16;

// A stream whose first sound comes later than the others' may lag this far before the mix goes on
// without it (sound packets are interleaved within a second or two of each other).
constexpr double kLateStreamSeconds = 10.0;

}  // namespace

struct SoundMix::State {
  std::unique_ptr<MediaInput> input;
  int rate = 16000;     // what is handed out
  int mixRate = 48000;  // the streams are summed at the first one's own rate and resampled once
  SwrPtr toRate;        // from mixRate to rate; none when they are the same
  std::vector<Stream> streams;
  PacketPtr packet{av_packet_alloc()};
  AVFrame* frame = av_frame_alloc();
  std::vector<float> scratch;
  std::vector<float> mixed;
  std::vector<float> resampled;
  std::int64_t handedOut = 0;  // at mixRate

  ~State() { av_frame_free(&frame); }

  NativeStatus openDecoder(Stream& s) {
    AVStream* stream = input->format()->streams[s.index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) return std::unexpected(NativeError::platform("no decoder for the sound"));
    s.codec.reset(avcodec_alloc_context3(decoder));
    if (!s.codec) return std::unexpected(NativeError::platform("out of memory"));
    int code = avcodec_parameters_to_context(s.codec.get(), stream->codecpar);
    if (code >= 0) {
      s.codec->pkt_timebase = stream->time_base;
      code = avcodec_open2(s.codec.get(), decoder, nullptr);
    }
    if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
    return {};
  }

  NativeStatus makeResampler(Stream& s, const AVFrame* from) {
    AVChannelLayout in{};
    if (from->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || from->ch_layout.nb_channels == 0) {
      av_channel_layout_default(&in, std::max(1, from->ch_layout.nb_channels));
    } else {
      av_channel_layout_copy(&in, &from->ch_layout);
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* made = nullptr;
    int code = swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_FLT, mixRate, &in,
                                   static_cast<AVSampleFormat>(from->format), from->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (code >= 0) code = swr_init(made);
    if (code < 0) {
      swr_free(&made);
      return std::unexpected(NativeError::platform(errorText(code)));
    }
    s.resampler.reset(made);
    return {};
  }

  // Resamples one decoded frame (none: what the resampler still holds) onto the stream's timeline.
  NativeStatus append(Stream& s, const AVFrame* decoded) {
    if (decoded != nullptr && !s.resampler) {
      if (auto made = makeResampler(s, decoded); !made) return made;
    }
    if (!s.resampler) return {};
    const int input = decoded != nullptr ? decoded->nb_samples : 0;
    const int room = swr_get_out_samples(s.resampler.get(), input);
    if (room <= 0) return {};
    scratch.resize(static_cast<std::size_t>(room));
    auto* out = reinterpret_cast<std::uint8_t*>(scratch.data());
    const int made =
        swr_convert(s.resampler.get(), &out, room,
                    decoded != nullptr ? const_cast<const std::uint8_t**>(decoded->extended_data) : nullptr, input);
    if (made < 0) return std::unexpected(NativeError::platform(errorText(made)));
    std::int64_t at = s.endOfRuns;
    if (decoded != nullptr) {
      const std::int64_t pts =
          decoded->best_effort_timestamp != AV_NOPTS_VALUE ? decoded->best_effort_timestamp : decoded->pts;
      if (pts != AV_NOPTS_VALUE) {
        const auto stamped =
            static_cast<std::int64_t>(std::llround(static_cast<double>(pts) * av_q2d(s.timeBase) * mixRate));
        // What the resampler holds back comes out before this frame's own samples.
        const std::int64_t held = swr_get_delay(s.resampler.get(), mixRate);
        if (!s.anchored) {
          at = stamped;
        } else if (stamped > s.endOfRuns + held + mixRate / 50) {
          at = stamped - held;  // a hole in the timestamps is silence
        }
      }
      if (!s.anchored) s.endOfRuns = at;
      s.anchored = true;
    }
    s.append(at, scratch.data(), static_cast<std::size_t>(made));
    return {};
  }

  NativeStatus receive(Stream& s) {
    while (true) {
      const int code = avcodec_receive_frame(s.codec.get(), frame);
      if (code == AVERROR(EAGAIN)) return {};
      if (code == AVERROR_EOF) {
        s.ended = true;
        return append(s, nullptr);
      }
      if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
      auto appended = append(s, frame);
      av_frame_unref(frame);
      if (!appended) return appended;
    }
  }

  // Everything every stream has decoded up to now, as far as no stream can still add to it.
  std::int64_t ready() const {
    std::int64_t furthest = handedOut;
    for (const auto& s : streams) {
      if (s.anchored) furthest = std::max(furthest, s.reached());
    }
    std::int64_t upTo = kUnbounded;
    for (const auto& s : streams) {
      if (s.ended) continue;
      const std::int64_t own =
          s.anchored ? s.reached() : furthest - static_cast<std::int64_t>(kLateStreamSeconds * mixRate);
      upTo = std::min(upTo, own);
    }
    if (upTo == kUnbounded) {
      upTo = 0;
      for (const auto& s : streams) {
        if (s.anchored) upTo = std::max(upTo, s.reached());
      }
    }
    return upTo;
  }

  NativeStatus makeFinalResampler() {
    if (mixRate == rate) return {};
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* made = nullptr;
    int code =
        swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_FLT, rate, &mono, AV_SAMPLE_FMT_FLT, mixRate, 0, nullptr);
    if (code >= 0) code = swr_init(made);
    if (code < 0) {
      swr_free(&made);
      return std::unexpected(NativeError::platform(errorText(code)));
    }
    toRate.reset(made);
    return {};
  }

  // Passes mixed samples (none: the end) through the final resampler to `block`.
  NativeResult<bool> deliver(const float* samples, std::size_t count,
                             const std::function<bool(const float*, std::size_t)>& block) {
    if (!toRate) return count == 0 || block(samples, count);
    const int room = swr_get_out_samples(toRate.get(), static_cast<int>(count));
    if (room <= 0) return true;
    resampled.resize(static_cast<std::size_t>(room));
    auto* out = reinterpret_cast<std::uint8_t*>(resampled.data());
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
    const int made = swr_convert(toRate.get(), &out, room, count > 0 ? &in : nullptr, static_cast<int>(count));
    if (made < 0) return std::unexpected(NativeError::platform(errorText(made)));
    return made == 0 || block(resampled.data(), static_cast<std::size_t>(made));
  }

  NativeResult<bool> handOut(std::int64_t upTo, const std::function<bool(const float*, std::size_t)>& block) {
    while (handedOut < upTo) {
      const std::int64_t until = std::min(upTo, handedOut + kMostAtOnce);
      mixed.assign(static_cast<std::size_t>(until - handedOut), 0.0f);
      for (const auto& s : streams) s.addTo(mixed, handedOut, until);
      handedOut = until;
      for (auto& s : streams) s.dropBefore(handedOut);
      auto going = deliver(mixed.data(), mixed.size(), block);
      if (!going || !*going) return going;
    }
    return true;
  }
};

SoundMix::SoundMix(std::unique_ptr<State> state) : state_(std::move(state)) {}
SoundMix::~SoundMix() = default;

NativeResult<std::unique_ptr<SoundMix>> SoundMix::open(const std::filesystem::path& path, int sampleRate) {
  auto input = MediaInput::open(path);
  if (!input) return std::unexpected(input.error());
  auto state = std::make_unique<State>();
  state->rate = sampleRate;
  AVFormatContext* format = (*input)->format();
  if (const int first = (*input)->soundStream(0); first >= 0 && format->streams[first]->codecpar->sample_rate > 0) {
    state->mixRate = format->streams[first]->codecpar->sample_rate;
  }
  if (sampleRate <= 0) state->rate = state->mixRate;
  for (int ordinal = 0; (*input)->soundStream(ordinal) >= 0; ++ordinal) {
    Stream s;
    s.index = (*input)->soundStream(ordinal);
    s.timeBase = format->streams[s.index]->time_base;
    const auto& facts = (*input)->info().audio[static_cast<std::size_t>(ordinal)];
    if (facts.duration > 0) s.limit = std::llround((facts.start + facts.duration) * state->mixRate);
    state->streams.push_back(std::move(s));
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const bool sound = std::any_of(state->streams.begin(), state->streams.end(),
                                   [&](const Stream& s) { return s.index == static_cast<int>(i); });
    if (!sound) format->streams[i]->discard = AVDISCARD_ALL;
  }
  state->input = std::move(*input);
  return std::unique_ptr<SoundMix>(new SoundMix(std::move(state)));
}

int SoundMix::rate() const {
  return state_->rate;
}

int SoundMix::streamCount() const {
  return static_cast<int>(state_->streams.size());
}

double SoundMix::announcedSeconds() const {
  double seconds = 0;
  for (const auto& audio : state_->input->info().audio) seconds = std::max(seconds, audio.start + audio.duration);
  return seconds;
}

NativeStatus SoundMix::openDecoders() {
  for (auto& s : state_->streams) {
    if (auto opened = state_->openDecoder(s); !opened) return opened;
  }
  return state_->makeFinalResampler();
}

NativeResult<bool> SoundMix::run(const std::function<bool(const float*, std::size_t)>& block) {
  State& st = *state_;
  const auto streamOf = [&](int index) -> Stream* {
    for (auto& s : st.streams) {
      if (s.index == index) return &s;
    }
    return nullptr;
  };
  while (true) {
    int code = av_read_frame(st.input->format(), st.packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
    Stream* s = streamOf(st.packet->stream_index);
    if (s != nullptr && !s->ended) {
      code = avcodec_send_packet(s->codec.get(), st.packet.get());
      av_packet_unref(st.packet.get());
      if (code < 0 && code != AVERROR_INVALIDDATA && code != AVERROR(EAGAIN)) {
        return std::unexpected(NativeError::platform(errorText(code)));
      }
      if (auto received = st.receive(*s); !received) return std::unexpected(received.error());
      auto going = st.handOut(st.ready(), block);
      if (!going || !*going) return going;
    } else {
      av_packet_unref(st.packet.get());
    }
  }
  for (auto& s : st.streams) {
    if (s.ended) continue;
    avcodec_send_packet(s.codec.get(), nullptr);
    if (auto received = st.receive(s); !received) return std::unexpected(received.error());
    s.ended = true;
  }
  auto going = st.handOut(st.ready(), block);
  if (!going || !*going) return going;
  return st.deliver(nullptr, 0, block);
}

}  // namespace kovane::native::ffmpeg
