// What the peak limiter costs per second of mixed sound: quiet sound (below the ceiling, the
// oversampled peaks skipped), and a loud sum that it turns down all the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "render/PeakLimiter.h"

namespace {

constexpr int kRate = 48000;

std::vector<float> secondOf(double amplitude) {
  std::vector<float> samples(static_cast<std::size_t>(kRate) * 2);
  for (int i = 0; i < kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double square = std::fmod(t * 700, 1.0) < 0.5 ? 1.0 : -1.0;
    const double value = amplitude * (square + 0.9 * std::sin(2 * std::numbers::pi * 3000 * t));
    samples[static_cast<std::size_t>(i) * 2] = samples[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(value);
  }
  return samples;
}

void limitOneSecond(benchmark::State& state, double amplitude) {
  const auto in = secondOf(amplitude);
  kovane::native::render::PeakLimiter limiter;
  std::vector<float> out;
  for (auto _ : state) {
    out.clear();
    // In the blocks an export pulls, a tenth of a second each.
    for (int block = 0; block < 10; ++block) limiter.process(in.data() + block * 4800 * 2, 4800, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("per second of stereo sound");
}

void BM_LimitQuietSound(benchmark::State& state) {
  limitOneSecond(state, 0.15);
}
void BM_LimitLoudSum(benchmark::State& state) {
  limitOneSecond(state, 1.0);
}
BENCHMARK(BM_LimitQuietSound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LimitLoudSum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
