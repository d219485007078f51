/*
 * Blurs a channel in place with running sums, so the cost per value does not grow with the radius.
 * blurChannel takes three radii from gaussianBoxRadii and runs boxPass along rows, then columns,
 * for each, sharing one scratch line.
 */
#include "render/BoxBlur.h"

#include <algorithm>
#include <cmath>

namespace kovane::native::render {
namespace {

void boxPass(std::vector<float>& buffer, std::vector<float>& scratch, int w, int h, int radius, bool rows) {
  const int lines = rows ? h : w;
  const int length = rows ? w : h;
  const std::ptrdiff_t step = rows ? 1 : w;
  const float inv = 1.0f / static_cast<float>(2 * radius + 1);
  scratch.resize(static_cast<std::size_t>(length));
  for (int line = 0; line < lines; ++line) {
    float* p = buffer.data() + (rows ? static_cast<std::ptrdiff_t>(line) * w : line);
    auto value = [&](int i) { return p[std::clamp(i, 0, length - 1) * step]; };
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += value(i);
    for (int i = 0; i < length; ++i) {
      scratch[static_cast<std::size_t>(i)] = sum * inv;
      sum += value(i + radius + 1) - value(i - radius);
    }
    for (int i = 0; i < length; ++i) p[i * step] = scratch[static_cast<std::size_t>(i)];
  }
}

}  // namespace

std::vector<int> gaussianBoxRadii(double sigma) {
  if (!(sigma > 0)) return {0, 0, 0};
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  // The first m passes use the narrower odd width. For sigma 2, wl is 3 and m is 2, giving widths
  // 3, 3, 5 and radii 1, 1, 2.
  const int m = static_cast<int>(std::lround((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
  std::vector<int> radii;
  for (int i = 0; i < 3; ++i) radii.push_back(((i < m ? wl : wl + 2) - 1) / 2);
  return radii;
}

int gaussianReach(double sigma) {
  int reach = 0;
  for (int r : gaussianBoxRadii(sigma)) reach += r;
  return reach;
}

void blurChannel(std::vector<float>& channel, int width, int height, double sigma) {
  if (width <= 0 || height <= 0) return;
  std::vector<float> scratch;
  for (int radius : gaussianBoxRadii(sigma)) {
    if (radius <= 0) continue;
    boxPass(channel, scratch, width, height, radius, true);
    boxPass(channel, scratch, width, height, radius, false);
  }
}

}  // namespace kovane::native::render
