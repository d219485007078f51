/*
 * Takes edits from JSON to a composition, then turns its frames and sound into values a test can
 * compare: colours within a tolerance, and decibels. Failures on the way are mostly recorded
 * without ending the test, and a fallback is returned: default edits, null or a shorter list. The
 * caller has to check what it got before using it.
 */
#pragma once

// Helpers for the renderer's tests: fixture clips made with the ffmpeg tool, edits as JSON,
// composing and rendering single frames, and reading pixels and sound levels back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/EditModels.h"
#include "native/media_fixtures.h"
#include "render/EditedComposition.h"
#include "render/Ticks.h"

namespace kovane::native::testing {

using nlohmann::json;

inline json baseEdits() {
  return {{"cuts", json::array()}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}};
}

inline VideoEditsParams editsOf(const json& edits) {
  auto decoded = decodeParams<VideoEditsParams>(edits.dump());
  EXPECT_TRUE(decoded) << decoded.error().message;
  return decoded.value_or(VideoEditsParams{});
}

// The path and edits replace those in the request; its other settings go through unchanged.
inline std::unique_ptr<render::EditedComposition> composeOrFail(const std::string& path, const json& edits,
                                                                render::ComposeRequest request = {}) {
  request.recordingPath = path;
  request.edits = editsOf(edits);
  auto composed = render::EditedComposition::compose(request);
  EXPECT_TRUE(composed) << composed.error().message;
  return composed ? std::move(*composed) : nullptr;
}

// The frames at the given output times.
inline std::vector<render::RenderedFrame> framesAt(const render::EditedComposition& c, std::vector<double> times,
                                                   int workers = 0) {
  // A source that cannot be opened gives an empty list without recording a failure, so callers
  // need to check the count.
  std::vector<render::RenderedFrame> frames;
  auto source = c.openFrames(std::move(times), workers);
  if (!source) return frames;
  for (;;) {
    auto frame = source->next();
    EXPECT_TRUE(frame) << frame.error().message;
    if (!frame || !*frame) break;
    frames.push_back(std::move(**frame));
  }
  return frames;
}

struct Rgb {
  int r, g, b;
};

// A pixel of a 4:2:0 frame as 8-bit R'G'B'.
inline Rgb pixelAt(const render::YuvImage& image, int x, int y) {
  const double kr = image.matrix == render::YuvMatrix::bt709 ? 0.2126 : 0.299;
  const double kb = image.matrix == render::YuvMatrix::bt709 ? 0.0722 : 0.114;
  const double kg = 1 - kr - kb;
  const double yv = image.planes[0][y * image.strides[0] + x];
  const double u = image.planes[1][(y / 2) * image.strides[1] + x / 2] - 128.0;
  const double v = image.planes[2][(y / 2) * image.strides[2] + x / 2] - 128.0;
  const double luma = image.fullRange ? yv / 255 : (yv - 16) / 219;
  const double cs = image.fullRange ? 255 : 224;
  // Limited-range BT.709 red has Y 63 and V 240: luma is 47 / 219 = 0.215, and r is 0.215 + 2 *
  // 0.7874 * 112 / 224 = 1.002. Rounded samples can overshoot like this, hence the clamp in byte.
  const double r = luma + 2 * (1 - kr) * v / cs;
  const double b = luma + 2 * (1 - kb) * u / cs;
  const double g = (luma - kr * r - kb * b) / kg;
  auto byte = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  return {byte(r), byte(g), byte(b)};
}

inline bool near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// All samples of the sources, each pulled to its end.
inline std::vector<std::vector<float>> pullSound(std::vector<std::unique_ptr<render::SoundSource>> sources) {
  std::vector<std::vector<float>> out;
  for (auto& source : sources) {
    std::vector<float> samples(static_cast<std::size_t>(source->totalFrames()) * 2);
    std::size_t done = 0;
    // Reads count stereo frames while the vector counts floats, hence the factors of two. If a
    // source ends early, the rest of its samples stay zero.
    while (done * 2 < samples.size()) {
      auto read = source->read(samples.data() + done * 2, samples.size() / 2 - done);
      EXPECT_TRUE(read);
      if (!read || *read == 0) break;
      done += *read;
    }
    out.push_back(std::move(samples));
  }
  return out;
}

// The RMS level in dBFS of stereo samples between two output times.
inline double levelDb(const std::vector<float>& stereo, double from, double to) {
  // Truncating to a whole frame before doubling keeps both bounds on a frame's first channel.
  const auto a = static_cast<std::size_t>(from * render::kSampleRate) * 2;
  const auto b = std::min(stereo.size(), static_cast<std::size_t>(to * render::kSampleRate) * 2);
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  const double rms = b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
  // Silence and an empty range, such as one past the end, give -200 instead of the logarithm of
  // zero. A steady 0.5 gives -6.02.
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

}  // namespace kovane::native::testing
