/*
 * Turns sizes and the edit's fractions into pixel geometry, and colour strings into channel
 * values. frameLayout grows a canvas around the picture, brings it to the wanted aspect and then
 * shrinks the whole to its size limit. Numbers that are not finite are caught by explicit tests
 * and by comparisons that are false for NaN, so the argument order of min and max matters.
 */
#include "render/FrameLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

// Rounds down to an even number, 7.9 to 6; with 2.0 as the first argument, max() also turns NaN
// into 2.
double evenSide(double value) {
  return std::max(2.0, 2 * std::floor(value * 0.5));
}

// A fraction used only within [0, limit]; anything else (negative, not finite) is 0.
double fraction(double value, double limit) {
  return (std::isfinite(value) && value >= 0) ? std::min(value, limit) : 0.0;
}

}  // namespace

FrameLayout frameLayout(double sourceWidth, double sourceHeight, const ExportFrame& frame) {
  // NaN needs its own test because max() would return it when it is the first argument.
  const double w = std::isnan(sourceWidth) ? 2 : std::max(sourceWidth, 2.0);
  const double h = std::isnan(sourceHeight) ? 2 : std::max(sourceHeight, 2.0);
  const double shortSide = std::min(w, h);
  const double pad = roundHalfAway(shortSide * fraction(frame.padding, 0.25));
  double bezel = 0;
  if (frame.device) bezel = roundHalfAway(shortSide * (*frame.device == FrameDevice::phone ? 0.045 : 0.05));
  double cw = w + 2 * pad + 2 * bezel;
  double ch = h + 2 * pad + 2 * bezel;
  if (frame.aspect && *frame.aspect > 0 && std::isfinite(*frame.aspect)) {
    const double r = *frame.aspect;
    // Only one side grows, so the picture and its padding are not cut. A 1920x1080 picture with
    // padding 0.1 gets 108 pixels a side, 2136x1296; aspect 1 then raises the height to 2136.
    if (r >= cw / ch) {
      cw = r * ch;
    } else {
      ch = cw / r;
    }
  }
  // Shrinks but never enlarges: 8192x4608 gives 0.5 and a 4096x2304 canvas.
  const double s = std::min(4096 / std::max(cw, ch), 1.0);
  FrameLayout layout;
  layout.canvasWidth = evenSide(cw * s);
  layout.canvasHeight = evenSide(ch * s);
  const double pw = std::min(evenSide(w * s), layout.canvasWidth);
  const double ph = std::min(evenSide(h * s), layout.canvasHeight);
  layout.videoRect = {roundHalfAway((layout.canvasWidth - pw) * 0.5), roundHalfAway((layout.canvasHeight - ph) * 0.5),
                      pw, ph};
  layout.bezelWidth = roundHalfAway(bezel * s);
  return layout;
}

std::optional<RgbColor> parseHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned v = 0;
  for (char c : text.substr(1)) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    v = v * 16 + digit;
  }
  // Splits the value into its three bytes: "#FF8000" gives 1, 128/255 and 0.
  return RgbColor{((v / 65536) % 256) / 255.0, ((v / 256) % 256) / 255.0, (v % 256) / 255.0};
}

Rect cropPixelRect(const ExportCrop& crop, double width, double height) {
  // A crop larger than the frame keeps the frame's even size: a picture bigger than its source
  // has nothing to show, and a huge fraction would ask for a canvas no memory holds.
  const double w = std::min(std::max(2 * std::floor(crop.width * width * 0.5), 2.0), evenSide(width));
  const double h = std::min(std::max(2 * std::floor(crop.height * height * 0.5), 2.0), evenSide(height));
  auto origin = [](double v, double limit) {
    const double p = roundHalfAway(v);
    // Moves the crop back inside instead of shrinking it: in a 1920-pixel width, a 638-pixel crop
    // starting at 1728 is moved to 1282.
    return std::min(std::isnan(p) || p < 0 ? 0.0 : p, limit);
  };
  // NaN sides (a NaN fraction) fall back to the 2-pixel minimum through max().
  const double ww = std::isnan(w) ? 2 : w;
  const double hh = std::isnan(h) ? 2 : h;
  return {origin(crop.x * width, width - ww), origin(crop.y * height, height - hh), ww, hh};
}

double frameCornerRadius(const ExportFrame& frame, const Rect& videoRect) {
  const double vshort = std::min(videoRect.width, videoRect.height);
  if (frame.device) return vshort * (*frame.device == FrameDevice::phone ? 0.09 : 0.035);
  return std::min(fraction(frame.radius, 0.25) * vshort, 0.5 * vshort);
}

int thumbnailMaxPixelSize(FrameImageFit fit, double iw, double ih, double tw, double th) {
  if (!(iw > 0) || !(ih > 0) || !(tw > 0) || !(th > 0)) return 8192;
  const double a = tw / iw;
  const double b = th / ih;
  // Capped at 1 so a picture is not asked for above its own size. A 4096x2048 picture on 1024x1024
  // gives 0.5 and 2048 for fill, 0.25 and 1024 for fit.
  const double scale = std::min(fit == FrameImageFit::fit ? std::min(a, b) : std::max(a, b), 1.0);
  const double px = std::ceil(std::max(iw, ih) * scale);
  if (px > 8191) return 8192;
  if (px < 2) return 1;
  return static_cast<int>(px);
}

Rect fittedRect(FrameImageFit fit, double iw, double ih, double tw, double th) {
  if (!(iw > 0) || !(ih > 0)) return {0, 0, tw, th};
  const double a = tw / iw;
  const double b = th / ih;
  const double scale = fit == FrameImageFit::fit ? std::min(a, b) : std::max(a, b);
  const double w = iw * scale;
  const double h = ih * scale;
  // The offset is negative where a filling picture overhangs: 2048 pixels wide on a 1024 canvas
  // starts at -512.
  return {(tw - w) * 0.5, (th - h) * 0.5, w, h};
}

}  // namespace kovane::native::render
