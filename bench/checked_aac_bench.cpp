// What the AAC encoder that checks what it makes costs beside the plain encoder, per second of
// mixed sound: an ordinary mix (music and a voice, limited as the program limits it), which it
// seldom encodes again, and the loudest (square waves), which it often does, each through a
// recording's peak limiter and an export's soft limiter; at the presets' 160 kbit/s and the size
// targets' lowest 64 kbit/s. Give the machine's load beside the figures.
#include <benchmark/benchmark.h>

#include <vector>

#include "native/loud_sounds.h"
#include "native/platform/ffmpeg/aac_frames.h"
#include "platform/ffmpeg/AacEncoder.h"
#include "platform/ffmpeg/CheckedAacEncoder.h"
#include "render/PeakLimiter.h"
#include "render/SoftLimiter.h"

namespace {

namespace native = kovane::native;
namespace testing = kovane::native::testing;
namespace ffmpeg = kovane::native::ffmpeg;
namespace render = kovane::native::render;

constexpr double kSeconds = 3;

// 0: an ordinary mix, 1: square waves, both through the peak limiter; 2: a full-scale square wave
// no limiter turned down (a recording's system sound alone, before the microphone is heard); 3 and
// 4: the mixes of 0 and 1 through the soft limiter.
const testing::Stereo& mixOf(std::int64_t kind) {
  static const auto make = [](const testing::Stereo& a, const testing::Stereo& b, bool soft) {
    auto mix = testing::sumOf(a, b);
    if (soft) {
      render::softLimit(mix.data(), mix.size());
      return mix;
    }
    render::PeakLimiter limiter;
    testing::Stereo out;
    limiter.process(mix.data(), mix.size() / 2, out);
    limiter.finish(out);
    return out;
  };
  static const testing::Stereo music = testing::loudMusic(kSeconds, 0.7);
  static const testing::Stereo voice = testing::loudVoice(kSeconds, 0.7);
  static const testing::Stereo square = testing::squareWave(485.6, kSeconds, 601.4);
  static const testing::Stereo other = testing::squareWave(439.0, kSeconds);
  static const testing::Stereo mixes[] = {make(music, voice, false), make(square, other, false), square,
                                          make(music, voice, true), make(square, other, true)};
  return mixes[kind];
}

float limitedTo(std::int64_t kind) {
  return kind >= 3 ? render::kSoftLimitBound : render::PeakLimiter::kCeiling;
}

void encode(benchmark::State& state, bool checked) {
  const std::int64_t bitRate = state.range(0);
  const auto frames = testing::aacFramesOf(mixOf(state.range(1)));
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  int again = 0;
  for (auto _ : state) {
    if (checked) {
      auto encoder =
          ffmpeg::CheckedAacEncoder::open(testing::kLoudRate, stereo, bitRate, true, limitedTo(state.range(1)));
      for (const auto& frame : frames) {
        (void)encoder->push(*frame);
        benchmark::DoNotOptimize(encoder->ready());
      }
      benchmark::DoNotOptimize(encoder->finish());
      again = encoder->reencoded();
    } else {
      auto encoder = ffmpeg::openAacEncoder(testing::kLoudRate, stereo, bitRate, true);
      ffmpeg::PacketPtr packet(av_packet_alloc());
      std::int64_t pts = 0;
      for (const auto& frame : frames) {
        frame->pts = pts;
        pts += frame->nb_samples;
        avcodec_send_frame(encoder.get(), frame.get());
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) av_packet_unref(packet.get());
      }
      avcodec_send_frame(encoder.get(), nullptr);
      while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) av_packet_unref(packet.get());
    }
  }
  state.counters["s_of_sound"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (checked) state.counters["encoded_again"] = again;
}

void BM_PlainAac(benchmark::State& state) {
  encode(state, false);
}
void BM_CheckedAac(benchmark::State& state) {
  encode(state, true);
}
// {bit rate, the mix (mixOf)}
BENCHMARK(BM_PlainAac)
    ->Args({160000, 0})
    ->Args({160000, 1})
    ->Args({64000, 0})
    ->Args({64000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckedAac)
    ->Args({160000, 0})
    ->Args({160000, 1})
    ->Args({160000, 2})
    ->Args({160000, 3})
    ->Args({160000, 4})
    ->Args({64000, 0})
    ->Args({64000, 1})
    ->Args({64000, 2})
    ->Args({64000, 3})
    ->Args({64000, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
