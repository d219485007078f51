// What the camera costs: the burnt-in overlay on a 1920x1080 frame with a 1080p camera (a new
// camera picture every frame, and one shown on two frames), the preview's 640-wide JPEG, the person
// segmentation at both qualities on one thread and on several at once, and the background blur of a
// 1080p camera picture (4:2:0, as exports blur it) and of a 1280x720 picture for the blur preview.

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "BackgroundBlur.h"
#include "capture/CameraOverlay.h"
#include "platform/ffmpeg/PictureScaler.h"
#include "platform/image/ImageCodec.h"

namespace {

using namespace kovane::native;

CameraFrame cameraPicture(int w, int h, std::uint64_t sequence) {
  CameraFrame f{RawPictureFormat::yuyv, w, h, w * 2, std::vector<std::uint8_t>(std::size_t(w) * h * 2), 0, sequence};
  for (std::size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<std::uint8_t>(i * 7);
  return f;
}

void BM_Overlay(benchmark::State& state) {
  const int framesPerCameraPicture = static_cast<int>(state.range(0));
  auto compositor = OverlayCompositor::make(
      1920, 1080,
      {std::nullopt, true, CameraOverlayPosition::bottomRight, CameraOverlayShape::circle, CameraOverlaySize::large});
  std::vector<std::uint8_t> screen(1920u * 1080 * 4, 90);
  std::vector<CameraFrame> cameras;
  for (int i = 0; i < 4; ++i) cameras.push_back(cameraPicture(1920, 1080, i + 1));
  std::uint64_t n = 0;
  for (auto _ : state) {
    const auto& camera = cameras[(n++ / framesPerCameraPicture) % cameras.size()];
    (*compositor)->drawOnto({screen.data(), 1920, 1080, 1920 * 4}, &camera);
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_Overlay)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PreviewJpeg(benchmark::State& state) {
  const auto camera = cameraPicture(1920, 1080, 1);
  for (auto _ : state) {
    ffmpeg::PictureScaler scaler;
    std::vector<std::uint8_t> out(640u * 360 * 4);
    scaler.draw(camera.view(), {0, 0, 1920, 1080}, {out.data(), 640, 360, 640 * 4}, {0, 0, 640, 360});
    auto jpeg = image::encode({out.data(), 640, 360, 640 * 4, image::PixelFormat::bgrx}, image::ImageKind::jpeg, 70);
    benchmark::DoNotOptimize(jpeg);
  }
}
BENCHMARK(BM_PreviewJpeg)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> noisyRgb(int w, int h) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  std::uint32_t s = 1;
  for (auto& v : rgb) v = static_cast<std::uint8_t>((s = s * 1664525 + 1013904223) >> 24);
  return rgb;
}

void BM_Segmentation(benchmark::State& state) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) return state.SkipWithError("no segmentation model");
  const auto quality = state.range(0) == 0 ? ExportBlurQuality::balanced : ExportBlurQuality::accurate;
  const int threads = static_cast<int>(state.range(1));
  const auto rgb = noisyRgb(256, 256);
  for (auto _ : state) {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        benchmark::DoNotOptimize((*segmenter)->segment({rgb.data(), 256, 256, 768}, quality));
      });
    }
  }
  state.SetItemsProcessed(state.iterations() * threads);
}
BENCHMARK(BM_Segmentation)->Args({0, 1})->Args({1, 1})->Args({0, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurRgb720p(benchmark::State& state) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) return state.SkipWithError("no segmentation model");
  const BackgroundBlurRenderer renderer({1, ExportBlurQuality::balanced}, *segmenter);
  const auto original = noisyRgb(1280, 720);
  for (auto _ : state) {
    auto rgb = original;
    renderer.apply(rgb.data(), 1280, 720, 1280 * 3);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_BlurRgb720p)->Unit(benchmark::kMillisecond);

void BM_BlurYuv1080p(benchmark::State& state) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) return state.SkipWithError("no segmentation model");
  const BackgroundBlurRenderer renderer(
      {1, state.range(0) == 0 ? ExportBlurQuality::balanced : ExportBlurQuality::accurate}, *segmenter);
  std::vector<std::uint8_t> planes(1920u * 1080 * 3 / 2);
  for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<std::uint8_t>(i * 13);
  render::YuvImage frame;
  frame.width = 1920, frame.height = 1080;
  frame.planes[0] = planes.data();
  frame.planes[1] = planes.data() + 1920 * 1080;
  frame.planes[2] = frame.planes[1] + 960 * 540;
  frame.strides[0] = 1920, frame.strides[1] = frame.strides[2] = 960;
  for (auto _ : state) {
    renderer.apply(frame);
    benchmark::DoNotOptimize(planes.data());
  }
}
BENCHMARK(BM_BlurYuv1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
