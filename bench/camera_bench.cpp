// What the camera costs: the burnt-in overlay on a 1920x1080 frame with a 1080p camera (a new
// camera picture every frame, and one shown on two frames), the preview's 640-wide JPEG, the person
// segmentation at both qualities on one thread and on several at once, and the background blur of a
// 1080p camera picture (4:2:0, as exports blur it) and of a 1280x720 picture for the blur preview.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "camera/BackgroundBlur.h"
#include "capture/CameraOverlay.h"
#include "platform/ffmpeg/PictureScaler.h"
#include "platform/image/ImageCodec.h"

namespace {

using namespace kovane::native;

// YUYV takes two bytes a pixel, hence the row length of w * 2. Since 7 is odd, the pattern passes
// through all 256 byte values before it repeats.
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
  // The four pictures have the same bytes and differ only in their sequence numbers, 1 to 4.
  for (int i = 0; i < 4; ++i) cameras.push_back(cameraPicture(1920, 1080, i + 1));
  std::uint64_t n = 0;
  for (auto _ : state) {
    // With an argument of 2, frames 0 and 1 get the first picture and frames 2 and 3 the second;
    // with 1 each frame gets the next one.
    const auto& camera = cameras[(n++ / framesPerCameraPicture) % cameras.size()];
    (*compositor)->drawOnto({screen.data(), 1920, 1080, 1920 * 4}, &camera);
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_Overlay)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PreviewJpeg(benchmark::State& state) {
  const auto camera = cameraPicture(1920, 1080, 1);
  for (auto _ : state) {
    // Made inside the loop, so the time includes setting up the scaler for every picture.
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
  // A linear congruential generator that wraps at 32 bits. The top byte is taken because the low
  // bits of such a generator repeat after short periods, and the fixed start gives the same noise
  // in every run.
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
    // The vector is destroyed at the end of each iteration, which joins its threads, so an
    // iteration lasts until the slowest of them is done. Starting the threads is part of the time.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        benchmark::DoNotOptimize((*segmenter)->segment({rgb.data(), 256, 256, 768}, quality));
      });
    }
  }
  // Each iteration segments one picture per thread, so the items per second of one thread and of
  // eight can be compared directly.
  state.SetItemsProcessed(state.iterations() * threads);
}
// Real time is used because the work happens in the worker threads, and the CPU time of the
// benchmark's own thread would hardly show it.
BENCHMARK(BM_Segmentation)->Args({0, 1})->Args({1, 1})->Args({0, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurRgb720p(benchmark::State& state) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) return state.SkipWithError("no segmentation model");
  const BackgroundBlurRenderer renderer({1, ExportBlurQuality::balanced}, *segmenter);
  const auto original = noisyRgb(1280, 720);
  for (auto _ : state) {
    // The blur works on the buffer it is given, so each iteration starts from a new copy; copying
    // these 2,764,800 bytes is included in the time.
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
  // One buffer holds all three planes: 2,073,600 bytes of luma, then two chroma planes of 518,400
  // bytes each, starting at offsets 2,073,600 and 2,592,000. The frame only points into it, so the
  // buffer must outlive the loop.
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

// How much the mask changes from one frame to the next on a short clip of a portrait moving and
// growing over a background, when the picture is letterboxed into the model's square (as the
// segmenter does) or stretched to it. Both masks are compared at 256x144; "flicker" is the mean
// change per pixel (0...255) between consecutive frames, motion included.
void BM_MaskFlicker(benchmark::State& state) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) return state.SkipWithError("no segmentation model");
  const bool stretch = state.range(0) == 1;
  const std::string portrait = std::string(KOVANE_SOURCE_DIR) + "/tests/native/fixtures/portrait-256.png";
  // The process id keeps two benches running at once from writing the same file.
  const std::string clip = "/tmp/kovane-flicker-" + std::to_string(::getpid()) + ".rgb";
  // Makes 60 frames, 3 seconds at 20 fps. The portrait starts 150 pixels wide at x = 100 and is
  // 190 wide at x = 160 after one second, with its lower edge held at the bottom of the picture.
  // Stretching comes last, so both variants show the same scene.
  const std::string make = "ffmpeg -v error -y -f lavfi -i gradients=s=640x360:d=3:r=20 -loop 1 -i '" + portrait +
                           "' -filter_complex \"[1]scale=w='150+40*t':h=-1:eval=frame[p];[0][p]overlay=x='100+60*t':"
                           "y='360-h':shortest=1" +
                           std::string(stretch ? ",scale=256:256" : "") + "\" -t 3 -f rawvideo -pix_fmt rgb24 '" +
                           clip + "'";
  if (std::system(make.c_str()) != 0) return state.SkipWithError("ffmpeg could not make the clip");
  // Raw video carries no header, so these sizes must match what the command above produced or the
  // frames would be cut at the wrong places.
  const int w = stretch ? 256 : 640, h = stretch ? 256 : 360;
  std::vector<std::uint8_t> bytes;
  {
    std::FILE* f = std::fopen(clip.c_str(), "rb");
    std::vector<std::uint8_t> chunk(1 << 20);
    // A file that couldn't be opened leaves bytes empty; the loop below then finds no frame and
    // the result is 0.
    for (std::size_t n; f && (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;)
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    if (f) std::fclose(f);
    std::remove(clip.c_str());
  }
  const std::size_t frameBytes = std::size_t(w) * h * 3;
  double flicker = 0;
  for (auto _ : state) {
    std::optional<PersonMask> previous;
    double sum = 0;
    int pairs = 0;
    // A frame is 691,200 bytes, or 196,608 when stretched; an incomplete one at the end is left
    // out.
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
      auto mask = (*segmenter)->segment({bytes.data() + at, w, h, w * 3}, ExportBlurQuality::balanced, 256, 144);
      // A frame without a mask is passed over, and the next mask is compared with the last one
      // that was made.
      if (!mask) continue;
      if (previous) {
        long change = 0;
        for (std::size_t i = 0; i < mask->values.size(); ++i) change += std::abs(mask->values[i] - previous->values[i]);
        // The mean over the mask: a total change of 73,728 over 256x144 = 36,864 values is a
        // flicker of 2.
        sum += double(change) / mask->values.size();
        ++pairs;
      }
      previous = std::move(mask);
    }
    // Fewer than two masks give no pair, and the check avoids dividing by zero.
    flicker = pairs ? sum / pairs : 0;
  }
  state.counters["flicker"] = flicker;
}
// One iteration is enough because the counter is the result here, and each pass goes over the same
// frames.
BENCHMARK(BM_MaskFlicker)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
