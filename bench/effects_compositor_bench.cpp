// What the recording effects cost a 1920x1080 frame: the copy into a pooled buffer alone, then
// with the pointer highlight and a click ring every 100 ms, then with strokes and the lens too.

#include <benchmark/benchmark.h>

#include <vector>

#include "capture/EffectsCompositor.h"

namespace {

using namespace kovane::native;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameSeconds = 1.0 / 30;

void renderFrames(benchmark::State& state, RecordingEffectsSettings settings, bool strokes) {
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kWidth) * kHeight * 4, 90);
  AnnotationStore store;
  if (strokes) {
    store.beginStroke({200, 200}, {1, 0, 0, 1}, 4);
    for (int i = 1; i < 200; ++i) store.addPoint({200.0 + i * 5, 200.0 + (i % 40) * 3});
  }
  double now = 0;
  EffectsCompositor::Inputs inputs;
  inputs.captureFrame = [] { return std::optional<Rect>(Rect{0, 0, kWidth, kHeight}); };
  // The pointer circles the screen and presses a button every 100 ms.
  inputs.pointer = [&now] {
    const int step = static_cast<int>(now / kFrameSeconds);
    return PointerState{ScreenPoint{400.0 + (step * 7) % 1000, 300.0 + (step * 3) % 500},
                        static_cast<int>(now * 10) % 2 == 0 && static_cast<int>(now * 20) % 2 == 0};
  };
  inputs.strokes = &store;
  auto compositor = EffectsCompositor::make(kWidth, kHeight, settings, std::move(inputs));
  if (!compositor) {
    state.SkipWithError(compositor.error().message.c_str());
    return;
  }
  const BgraView view{screen.data(), kWidth, kHeight, kWidth * 4};
  for (auto _ : state) {
    auto frame = (*compositor)->render(view, now);
    benchmark::DoNotOptimize(frame);
    now += kFrameSeconds;
  }
}

void BM_CopyOnly(benchmark::State& state) {
  renderFrames(state, RecordingEffectsSettings{}, false);
}
void BM_HighlightAndClicks(benchmark::State& state) {
  renderFrames(state, RecordingEffectsSettings{true, true, false, 2.0, false, false}, false);
}
void BM_EveryVisualEffect(benchmark::State& state) {
  renderFrames(state, RecordingEffectsSettings{true, true, true, 2.0, false, false}, true);
}

BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightAndClicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryVisualEffect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
