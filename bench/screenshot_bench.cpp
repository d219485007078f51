// How long a 1920x1080 screenshot takes from the request to the renamed file, per format, with
// moving content on the screen; and its parts: the grab alone and the encoding alone. Needs an X
// display (run under xvfb-run -s "-screen 0 1920x1080x24").

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "capture/ScreenCaptureService.h"
#include "platform/image/ImageCodec.h"
#include "platform/x11/Grabber.h"
#include "platform/x11/Monitors.h"

namespace {

using namespace kovane::native;
namespace fs = std::filesystem;

// Falls back to id 0 when the monitor list fails or is empty, so primaryMonitor is given only a
// list with at least one entry.
std::uint32_t mainDisplay() {
  auto monitors = x11::listMonitors();
  return monitors && !monitors->empty() ? x11::primaryMonitor(*monitors)->id : 0;
}

void BM_Screenshot(benchmark::State& state, ImageFormat format) {
  if (!x11::checkScreenAccess()) {
    state.SkipWithError("needs an X display");
    return;
  }
  // The process id keeps two runs at the same time out of each other's folder, which is removed
  // whole at the end.
  const fs::path folder = fs::temp_directory_path() / ("kovane-shot-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  TakeScreenshotParams params;
  params.source.type = CaptureSource::Type::display;
  params.source.displayId = mainDisplay();
  params.format = format;
  params.live = true;
  int n = 0;
  for (auto _ : state) {
    // A new name for each iteration (shot0, shot1, ...), so no shot in this run lands on an
    // earlier one's file.
    params.outputPath = (folder / ("shot" + std::to_string(n++))).string();
    auto result = ScreenCaptureService::takeScreenshot(params);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      // Leaves the loop rather than the function, so the folder is still removed after a failed
      // shot.
      break;
    }
  }
  fs::remove_all(folder);
}

void BM_GrabOnly(benchmark::State& state) {
  auto monitors = x11::listMonitors();
  if (!monitors || monitors->empty()) {
    state.SkipWithError("needs an X display");
    return;
  }
  // Looked up before the loop, so the timing holds the grab and not the monitor query.
  const auto bounds = x11::primaryMonitor(*monitors)->bounds;
  for (auto _ : state) benchmark::DoNotOptimize(x11::grabArea(bounds, false));
}

void BM_EncodeOnly(benchmark::State& state, image::ImageKind kind) {
  auto monitors = x11::listMonitors();
  if (!monitors || monitors->empty()) {
    state.SkipWithError("needs an X display");
    return;
  }
  // Grabbed once, outside the timing: every iteration encodes the same pixels.
  auto picture = x11::grabArea(x11::primaryMonitor(*monitors)->bounds, false);
  if (!picture) {
    state.SkipWithError(picture.error().message.c_str());
    return;
  }
  // The view only points into picture, which must outlive the loop. Rows are packed at 4 bytes a
  // pixel: 1920 wide gives a stride of 7680 bytes.
  const image::PixelView view{picture->pixels.data(), picture->width, picture->height,
                              static_cast<std::size_t>(picture->width) * 4, image::PixelFormat::bgrx};
  for (auto _ : state) benchmark::DoNotOptimize(image::encode(view, kind, 92));
}

// Wall time, since CPU time would leave out waiting on the X server or the disk. Iterations(10)
// fixes the count; without it the library picks one.
BENCHMARK_CAPTURE(BM_Screenshot, png, ImageFormat::png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(BM_Screenshot, jpeg, ImageFormat::jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Screenshot, heic, ImageFormat::heic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GrabOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodeOnly, png, image::ImageKind::png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeOnly, jpeg, image::ImageKind::jpeg)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
