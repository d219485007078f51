#include "camera/BackgroundBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bridge/Log.h"
#include "platform/ffmpeg/PlaneScaling.h"
#include "platform/ffmpeg/ShrinkToRgb.h"
#include "render/BoxBlur.h"

namespace kovane::native {
namespace {

// The segmenter works on 256 pixels; a slightly larger picture keeps its input sharp.
constexpr int kSegmentationSide = 320;

// A mask value at or above this counts as the person.
constexpr std::uint8_t kPersonLevel = 128;

struct Plane {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// A Gaussian this wide cannot tell a picture from a copy shrunk by a third of its sigma, so the
// blur (and the mask's softening) run on such a copy, at most 8 times smaller, and are scaled back.
int reduction(double sigma) {
  return std::clamp(static_cast<int>(sigma / 3), 1, 8);
}

int reduced(int side, int k) {
  return std::max(1, (side + k - 1) / k);
}

// `values` (width x height floats) blurred, as bytes scaled to the target plane's size.
std::vector<std::uint8_t> blurredBytes(std::vector<float>& values, int width, int height, double sigma, int targetWidth,
                                       int targetHeight) {
  render::blurChannel(values, width, height, sigma);
  std::vector<std::uint8_t> small(values.size());
  std::transform(values.begin(), values.end(), small.begin(),
                 [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); });
  if (width == targetWidth && height == targetHeight) return small;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(targetWidth) * targetHeight);
  ffmpeg::scalePlane(small.data(), width, height, width, out.data(), targetWidth, targetHeight, targetWidth);
  return out;
}

// The plane blurred with the given sigma, as a packed plane of its size.
std::vector<std::uint8_t> blurredPlane(const Plane& plane, double sigma) {
  const int k = reduction(sigma);
  const int w = reduced(plane.width, k);
  const int h = reduced(plane.height, k);
  std::vector<std::uint8_t> small(static_cast<std::size_t>(w) * h);
  if (k == 1) {
    for (int y = 0; y < h; ++y)
      std::copy_n(plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride, w, &small[y * w]);
  } else {
    ffmpeg::scalePlane(plane.data, plane.width, plane.height, plane.stride, small.data(), w, h, w);
  }
  std::vector<float> values(small.begin(), small.end());
  return blurredBytes(values, w, h, sigma / k, plane.width, plane.height);
}

// The sharp plane over its blurred copy through the mask (255 = sharp), or the blurred copy alone.
void compose(const Plane& plane, const std::vector<std::uint8_t>& blurred, const std::vector<std::uint8_t>* mask) {
  for (int y = 0; y < plane.height; ++y) {
    std::uint8_t* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride;
    const std::uint8_t* b = blurred.data() + static_cast<std::size_t>(y) * plane.width;
    if (mask == nullptr) {
      std::copy_n(b, plane.width, row);
      continue;
    }
    const std::uint8_t* m = mask->data() + static_cast<std::size_t>(y) * plane.width;
    for (int x = 0; x < plane.width; ++x) {
      row[x] = static_cast<std::uint8_t>(b[x] + ((row[x] - b[x]) * m[x] + (row[x] >= b[x] ? 127 : -127)) / 255);
    }
  }
}

}  // namespace

BackgroundBlurRenderer::BackgroundBlurRenderer(ExportBackgroundBlur settings,
                                               std::shared_ptr<const PersonSegmenter> segmenter)
    : settings_(settings), segmenter_(std::move(segmenter)) {}

BackgroundBlurRenderer::~BackgroundBlurRenderer() {
  if (const int missing = withoutPerson_.load(); missing > 0) {
    Log::media().info("background blur found no person in {} of {} camera frames; they were blurred whole", missing,
                      frames_.load());
  }
}

double BackgroundBlurRenderer::blurSigma(int width, int height, double strength) {
  if (!std::isfinite(strength) || strength <= 0 || width <= 0 || height <= 0) return 0;
  const double k = std::min(strength, 1.0);
  return std::max(std::round(std::min(width, height) * 0.035 * k), 1.0);
}

double BackgroundBlurRenderer::maskSigma(int width, int height) {
  return std::max(0.004 * std::min(width, height), 1.0);
}

std::optional<std::vector<std::uint8_t>> BackgroundBlurRenderer::mask(const RgbView& small, int width,
                                                                      int height) const {
  frames_.fetch_add(1);
  // The mask is made and softened at a reduced size and scaled up to the picture.
  const double softening = maskSigma(width, height);
  const int k = std::max(1, static_cast<int>(softening));
  const int w = reduced(width, k);
  const int h = reduced(height, k);
  std::optional<PersonMask> found;
  if (segmenter_ && small.data != nullptr) found = segmenter_->segment(small, settings_.quality, w, h);
  if (!found ||
      std::none_of(found->values.begin(), found->values.end(), [](std::uint8_t v) { return v >= kPersonLevel; })) {
    withoutPerson_.fetch_add(1);
  }
  if (!found) return std::nullopt;
  std::vector<float> values(found->values.begin(), found->values.end());
  return blurredBytes(values, w, h, softening / k, width, height);
}

void BackgroundBlurRenderer::apply(std::uint8_t* rgb, int width, int height, int stride) const {
  const double sigma = blurSigma(width, height, settings_.strength);
  if (sigma <= 0) return;
  // The segmenter sees the picture before it is blurred.
  const auto shrunk = ffmpeg::shrinkRgb(rgb, width, height, stride, kSegmentationSide);
  const RgbView small =
      shrunk ? RgbView{shrunk->pixels.data(), shrunk->width, shrunk->height, shrunk->width * 3} : RgbView{};
  const auto m = mask(small, width, height);
  std::vector<std::uint8_t> channel(static_cast<std::size_t>(width) * height);
  const Plane plane{channel.data(), width, height, width};
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * stride + c;
      for (int x = 0; x < width; ++x) channel[static_cast<std::size_t>(y) * width + x] = row[x * 3];
    }
    compose(plane, blurredPlane(plane, sigma), m ? &*m : nullptr);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * stride + c;
      for (int x = 0; x < width; ++x) row[x * 3] = channel[static_cast<std::size_t>(y) * width + x];
    }
  }
}

void BackgroundBlurRenderer::apply(const render::YuvImage& picture) const {
  const int width = picture.width;
  const int height = picture.height;
  const double sigma = blurSigma(width, height, settings_.strength);
  if (sigma <= 0) return;
  const auto shrunk = ffmpeg::shrinkYuvToRgb(picture, kSegmentationSide);
  const RgbView small =
      shrunk ? RgbView{shrunk->pixels.data(), shrunk->width, shrunk->height, shrunk->width * 3} : RgbView{};
  const auto m = mask(small, width, height);
  const Plane luma{picture.planes[0], width, height, picture.strides[0]};
  compose(luma, blurredPlane(luma, sigma), m ? &*m : nullptr);
  // Chroma planes are half the size each way, so their blur is half as wide.
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  std::optional<std::vector<std::uint8_t>> halfMask;
  if (m) {
    halfMask.emplace(static_cast<std::size_t>(cw) * ch);
    ffmpeg::scalePlane(m->data(), width, height, width, halfMask->data(), cw, ch, cw);
  }
  for (int p = 1; p <= 2; ++p) {
    const Plane chroma{picture.planes[p], cw, ch, picture.strides[p]};
    compose(chroma, blurredPlane(chroma, sigma / 2), halfMask ? &*halfMask : nullptr);
  }
}

}  // namespace kovane::native
