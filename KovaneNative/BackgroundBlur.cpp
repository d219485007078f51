/*
 * Blurs a camera picture in place while keeping the person sharp, for packed RGB and for planar
 * YUV. Both forms take the same path: a shrunken copy goes to the segmenter, its mask is softened,
 * then each channel is blurred into a float buffer and mixed with the sharp values through the
 * mask. Without a mask the whole picture is blurred. Two counters run over the renderer's life and
 * are reported when it is destroyed.
 */
#include "BackgroundBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Log.h"
#include "platform/ffmpeg/ShrinkToRgb.h"
#include "render/BoxBlur.h"

namespace kovane::native {
namespace {

// The segmenter works on 256 pixels; a slightly larger picture keeps its input sharp.
constexpr int kSegmentationSide = 320;

// A mask value at or above this counts as the person.
constexpr std::uint8_t kPersonLevel = 128;

// Clamped before narrowing, so 260.0 becomes 255 instead of wrapping to 4; 127.5 rounds up to 128.
std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// One 8-bit channel (every `step` bytes) blurred into `out`, edges repeated outwards.
void blurred(const std::uint8_t* data, int width, int height, int stride, int step, double sigma,
             std::vector<float>& out) {
  // Every entry is overwritten below, so callers can reuse one buffer for planes of different
  // sizes.
  out.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    float* o = out.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) o[x] = row[x * step];
  }
  // Works in place on the tightly packed copy; the row padding and the step were left behind in
  // the loop above.
  render::blurChannel(out, width, height, sigma);
}

// The sharp channel over the blurred one through the mask (1 = sharp), or the blurred one alone.
void compose(std::uint8_t* data, int width, int height, int stride, int step, const std::vector<float>& blur,
             const std::vector<float>* mask) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    const float* b = blur.data() + static_cast<std::size_t>(y) * width;
    const float* m = mask ? mask->data() + static_cast<std::size_t>(y) * width : nullptr;
    // With sharp 200, blur 100 and mask 0.25 the result is 100 + 100 * 0.25 = 125. Overwriting the
    // row is fine because the blur was finished in its own buffer.
    for (int x = 0; x < width; ++x) {
      const float sharp = row[x * step];
      row[x * step] = toByte(m ? b[x] + (sharp - b[x]) * m[x] : b[x]);
    }
  }
}

// The mask at half size, for the chroma planes.
std::vector<float> halved(const std::vector<float>& mask, int width, int height, int halfWidth, int halfHeight) {
  std::vector<float> out(static_cast<std::size_t>(halfWidth) * halfHeight);
  for (int y = 0; y < halfHeight; ++y) {
    // An odd size has no second row or column for its last pair, so the edge counts twice: width 5
    // gives three columns, and the last one reads column 4 for both x0 and x1.
    const int y0 = std::min(2 * y, height - 1);
    const int y1 = std::min(2 * y + 1, height - 1);
    for (int x = 0; x < halfWidth; ++x) {
      const int x0 = std::min(2 * x, width - 1);
      const int x1 = std::min(2 * x + 1, width - 1);
      out[static_cast<std::size_t>(y) * halfWidth + x] =
          0.25f * (mask[static_cast<std::size_t>(y0) * width + x0] + mask[static_cast<std::size_t>(y0) * width + x1] +
                   mask[static_cast<std::size_t>(y1) * width + x0] + mask[static_cast<std::size_t>(y1) * width + x1]);
    }
  }
  return out;
}

}  // namespace

BackgroundBlurRenderer::BackgroundBlurRenderer(ExportBackgroundBlur settings,
                                               std::shared_ptr<const PersonSegmenter> segmenter)
    : settings_(settings), segmenter_(std::move(segmenter)) {}

BackgroundBlurRenderer::~BackgroundBlurRenderer() {
  // Logged once per renderer, not per frame, and not at all when a person was found in each frame.
  if (const int missing = withoutPerson_.load(); missing > 0) {
    Log::media().info("background blur found no person in {} of {} camera frames; they were blurred whole", missing,
                      frames_.load());
  }
}

// A result of 0 means "do not blur". Otherwise strength is capped at 1 and the blur grows with the
// shorter side: 1920x1080 at 0.5 gives 1080 * 0.035 * 0.5 = 18.9, rounded to 19, and never less
// than 1.
double BackgroundBlurRenderer::blurSigma(int width, int height, double strength) {
  if (!std::isfinite(strength) || strength <= 0 || width <= 0 || height <= 0) return 0;
  const double k = std::min(strength, 1.0);
  return std::max(std::round(std::min(width, height) * 0.035 * k), 1.0);
}

// Just wide enough to soften the mask's edge: 4.32 for 1080 rows, and 1 for sides of 250 or less.
double BackgroundBlurRenderer::maskSigma(int width, int height) {
  return std::max(0.004 * std::min(width, height), 1.0);
}

// Segments the small picture but asks for a mask of the full width and height. Counts the frame
// either way.
std::optional<std::vector<float>> BackgroundBlurRenderer::mask(const RgbView& small, int width, int height) const {
  frames_.fetch_add(1);
  std::optional<PersonMask> found;
  if (segmenter_ && small.data != nullptr) found = segmenter_->segment(small, settings_.quality, width, height);
  if (!found ||
      std::none_of(found->values.begin(), found->values.end(), [](std::uint8_t v) { return v >= kPersonLevel; })) {
    withoutPerson_.fetch_add(1);
  }
  // Only a missing mask ends here; one without a value of 128 or more was counted above but is
  // still softened and returned.
  if (!found) return std::nullopt;
  std::vector<float> values(found->values.size());
  std::transform(found->values.begin(), found->values.end(), values.begin(), [](std::uint8_t v) { return v / 255.0f; });
  render::blurChannel(values, width, height, maskSigma(width, height));
  return values;
}

void BackgroundBlurRenderer::apply(std::uint8_t* rgb, int width, int height, int stride) const {
  const double sigma = blurSigma(width, height, settings_.strength);
  if (sigma <= 0) return;
  // The segmenter sees the picture before it is blurred.
  const auto shrunk = ffmpeg::shrinkRgb(rgb, width, height, stride, kSegmentationSide);
  // A failed shrink leaves an empty view, which makes mask() skip the segmenter, so the picture is
  // blurred whole.
  const RgbView small =
      shrunk ? RgbView{shrunk->pixels.data(), shrunk->width, shrunk->height, shrunk->width * 3} : RgbView{};
  const auto m = mask(small, width, height);
  std::vector<float> channel;
  for (int c = 0; c < 3; ++c) {
    blurred(rgb + c, width, height, stride, 3, sigma, channel);
    compose(rgb + c, width, height, stride, 3, channel, m ? &*m : nullptr);
  }
}

// The reference is const, but the pixels its planes point at are overwritten.
void BackgroundBlurRenderer::apply(const render::YuvImage& picture) const {
  const int width = picture.width;
  const int height = picture.height;
  const double sigma = blurSigma(width, height, settings_.strength);
  if (sigma <= 0) return;
  const auto shrunk = ffmpeg::shrinkYuvToRgb(picture, kSegmentationSide);
  const RgbView small =
      shrunk ? RgbView{shrunk->pixels.data(), shrunk->width, shrunk->height, shrunk->width * 3} : RgbView{};
  const auto m = mask(small, width, height);
  std::vector<float> channel;
  blurred(picture.planes[0], width, height, picture.strides[0], 1, sigma, channel);
  compose(picture.planes[0], width, height, picture.strides[0], 1, channel, m ? &*m : nullptr);
  // Chroma planes are half the size each way, so their blur is half as wide.
  const int cw = (width + 1) / 2;
  // Rounded up like the width, so 1081 rows give 541 chroma rows.
  const int ch = (height + 1) / 2;
  const auto halfMask = m ? std::optional(halved(*m, width, height, cw, ch)) : std::nullopt;
  for (int plane = 1; plane <= 2; ++plane) {
    blurred(picture.planes[plane], cw, ch, picture.strides[plane], 1, sigma / 2, channel);
    compose(picture.planes[plane], cw, ch, picture.strides[plane], 1, channel, halfMask ? &*halfMask : nullptr);
  }
}

}  // namespace kovane::native
