/*
 * Draws the still layers around a video picture or a camera box with Cairo: the background, shadow
 * and bezel under the video, and the coverage and backdrop of rounded shapes. The background, mask
 * and backdrop methods build a text key from their inputs, look it up under the lock, draw with
 * the lock released and lock again to store. Two threads may therefore draw the same thing at
 * once, and the later one stays in the cache. Results are shared pointers to const data, so
 * clearing a cache never frees a picture that a caller still holds. `baseCanvas` gets its
 * background from that cache and draws the shadow and bezel on a copy.
 */
#include "platform/draw/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "bridge/Log.h"
#include "bridge/ParamDecoder.h"
#include "platform/draw/Cairo.h"
#include "render/BoxBlur.h"

namespace kovane::native {
namespace {

constexpr std::size_t kMaxImageBackgrounds = 16;
// The size is tested before an insert, so `masks_` and `backdrops_` each hold up to 33 entries
// before they are emptied as a whole.
constexpr std::size_t kMaxMasks = 32;

using draw::ArgbPicture;

// A Cairo surface that draws straight into `picture.pixels`. The vector must not be resized while
// the surface exists, and the member order matters: destruction runs backwards, so the context and
// surface go before the pixels they point to.
struct CanvasSurface {
  ArgbPicture picture;
  draw::SurfacePtr surface;
  draw::CairoPtr cr;

  CanvasSurface(int width, int height) {
    picture.width = width;
    picture.height = height;
    // Zero is fully transparent in premultiplied ARGB, so drawing starts from an empty canvas.
    picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    surface.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.pixels.data()),
                                                      CAIRO_FORMAT_ARGB32, width, height, width * 4));
    cr.reset(cairo_create(surface.get()));
  }
  // Flushes pending drawing and drops the context and surface before the pixels move out. Call it
  // once, as the last use: `cr` and `surface` are null afterwards.
  ArgbPicture take() {
    cairo_surface_flush(surface.get());
    cr.reset();
    surface.reset();
    return std::move(picture);
  }
};

// The cache key of a look, without the canvas size. Doubles are written with 17 significant digits
// so that two different angles or blurs never share a key. A picture is identified by its path,
// not its content.
std::string describe(const FrameBackground& b) {
  switch (b.kind) {
    case FrameBackground::Kind::solid: return fmt::format("solid:{}", b.color);
    case FrameBackground::Kind::gradient: return fmt::format("gradient:{}:{}:{:.17g}", b.from, b.to, b.angle);
    case FrameBackground::Kind::image:
      return fmt::format("image:{}:{}:{:.17g}:{}", b.path, wireName(b.fit), b.blur, b.color);
    case FrameBackground::Kind::transparent: return "transparent";
  }
  return {};
}

// A fraction used only within [0, limit].
double within(double value, double limit) {
  // NaN, infinities and negative values become 0, so an infinite value does not become the limit;
  // 1.4 with a limit of 1 gives 1.
  return (std::isfinite(value) && value >= 0) ? std::min(value, limit) : 0.0;
}

// `argb` is stored as given, so a translucent colour has to be premultiplied by the caller.
std::shared_ptr<const ArgbPicture> solidCanvas(int width, int height, std::uint32_t argb) {
  auto canvas = std::make_shared<ArgbPicture>();
  canvas->width = width;
  canvas->height = height;
  canvas->pixels.assign(static_cast<std::size_t>(width) * height, argb);
  return canvas;
}

// A soft shadow of a (rounded) rectangle: black at `opacity`, moved down, blurred.
void drawShadow(cairo_t* cr, const Rect& r, double radius, double opacity, double drop, double sigma) {
  // The margin gives the blur room to fade out inside the surface; the 2 extra pixels cover
  // fractions lost to rounding. With r.x = 10.4, a width of 100 and a reach of 8 in all, left is 2
  // and w is 118, so the rectangle spans 8.4 to 108.4 and keeps at least 8 pixels on both sides.
  const int reach = render::gaussianReach(sigma) + 2;
  const int left = static_cast<int>(std::floor(r.x)) - reach;
  const int top = static_cast<int>(std::floor(r.y + drop)) - reach;
  const int w = static_cast<int>(std::ceil(r.width)) + 2 * reach + 2;
  const int h = static_cast<int>(std::ceil(r.height)) + 2 * reach + 2;
  CanvasSurface shadow(w, h);
  draw::roundedRectangle(shadow.cr.get(), r.x - left, r.y + drop - top, r.width, r.height, radius);
  cairo_set_source_rgba(shadow.cr.get(), 0, 0, 0, opacity);
  cairo_fill(shadow.cr.get());
  auto picture = shadow.take();
  if (sigma > 0.5) draw::blurArgb(picture.pixels.data(), w, h, sigma);
  // This surface borrows the pixels of `picture`, so it is declared after it and released first.
  draw::SurfacePtr source(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.pixels.data()),
                                                              CAIRO_FORMAT_ARGB32, w, h, w * 4));
  // The offset is whole pixels, so the shadow is copied without resampling. Cairo keeps this
  // source set on `cr` after the return, when its pixels are gone; a caller has to set another
  // source before it draws again.
  cairo_set_source_surface(cr, source.get(), left, top);
  cairo_paint(cr);
}

}  // namespace

// Returns the cached canvas for this look and size or makes one by kind. Transparent canvases and
// the black used for an unreadable colour are returned without being stored.
std::shared_ptr<const ArgbPicture> FrameRenderer::background(const FrameBackground& b, int width, int height) {
  const std::string key = describe(b) + fmt::format("|{}x{}", width, height);
  {
    std::lock_guard guard(lock_);
    if (auto it = backgrounds_.find(key); it != backgrounds_.end()) return it->second;
  }
  auto black = [&] { return solidCanvas(width, height, 0xff000000); };
  if (b.kind == FrameBackground::Kind::transparent) return solidCanvas(width, height, 0);
  std::shared_ptr<const ArgbPicture> made;
  if (b.kind == FrameBackground::Kind::solid) {
    auto color = render::parseHexColor(b.color);
    if (!color) return black();
    // Turns a component from 0 to 1 into a byte by rounding, so 0.5 gives 128. The colour is
    // opaque, so its premultiplied and straight values are the same.
    const auto c = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
    made = solidCanvas(width, height, 0xff000000 | (c(color->r) << 16) | (c(color->g) << 8) | c(color->b));
  } else if (b.kind == FrameBackground::Kind::gradient) {
    auto from = render::parseHexColor(b.from);
    auto to = render::parseHexColor(b.to);
    if (!from || !to) return black();
    CanvasSurface canvas(width, height);
    const double a = b.angle * M_PI / 180;
    // The canvas's extent along the gradient's direction, so the end colours land on the outermost
    // edges or corners. At 90 degrees on 1920x1080 the length is 1920 and the line runs from (0,
    // 540) to (1920, 540); at 45 degrees it is about 2121.
    const double length = std::abs(std::sin(a) * width) + std::abs(std::cos(a) * height);
    const double cx = width / 2.0, cy = height / 2.0;
    // 0 degrees runs from the bottom edge up, 90 from left to right (y grows downwards here).
    const double dx = std::sin(a) * length / 2, dy = std::cos(a) * length / 2;
    draw::PatternPtr gradient(cairo_pattern_create_linear(cx - dx, cy + dy, cx + dx, cy - dy));
    cairo_pattern_add_color_stop_rgb(gradient.get(), 0, from->r, from->g, from->b);
    cairo_pattern_add_color_stop_rgb(gradient.get(), 1, to->r, to->g, to->b);
    cairo_pattern_set_extend(gradient.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(canvas.cr.get(), gradient.get());
    cairo_paint(canvas.cr.get());
    made = std::make_shared<ArgbPicture>(canvas.take());
  } else {
    auto loaded = draw::loadDownsampledPicture(b.path, false, b.fit, width, height);
    if (!loaded) {
      Log::media().error("the background image couldn't be read; black is used instead");
      if (warnings_) warnings_->add("The background picture couldn't be read, so the background is black.");
      // The black canvas is stored like a loaded one, so later calls with the same key neither
      // load the file nor warn again while the entry lasts.
      made = black();
    } else {
      // This colour shows wherever the fitted picture leaves the canvas uncovered or is itself
      // translucent.
      const auto color = render::parseHexColor(b.color).value_or(render::RgbColor{});
      CanvasSurface canvas(width, height);
      cairo_set_source_rgb(canvas.cr.get(), color.r, color.g, color.b);
      cairo_paint(canvas.cr.get());
      const Rect fitted = render::fittedRect(b.fit, loaded->width, loaded->height, width, height);
      // Full blur is a sigma of 5% of the shorter side: 54 for a 1920x1080 canvas, 27 at blur 0.5.
      const double sigma = within(b.blur, 1) * 0.05 * std::min(width, height);
      // The visible part of the placed picture, with room for the blur to read its repeated edges.
      const int reach = sigma > 0.5 ? render::gaussianReach(sigma) : 0;
      // Limits the work to the canvas plus the blur's reach. On a 1920 wide canvas with a reach of
      // 100, a picture placed from -400 to 2320 is drawn only from -100 to 2020.
      const int x0 = std::max(static_cast<int>(std::floor(fitted.x)), -reach);
      const int y0 = std::max(static_cast<int>(std::floor(fitted.y)), -reach);
      const int x1 = std::min(static_cast<int>(std::ceil(fitted.x + fitted.width)), width + reach);
      const int y1 = std::min(static_cast<int>(std::ceil(fitted.y + fitted.height)), height + reach);
      // False when no part of the placed picture comes near the canvas; the plain colour is then
      // the whole result.
      if (x1 > x0 && y1 > y0) {
        CanvasSurface placed(x1 - x0, y1 - y0);
        draw::SurfacePtr source(
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(loaded->pixels.data()),
                                                CAIRO_FORMAT_ARGB32, loaded->width, loaded->height, loaded->width * 4));
        // Moves the origin to the picture's corner within the cropped surface, then scales source
        // pixels to the fitted size. In the other order the offset would be scaled too.
        cairo_translate(placed.cr.get(), fitted.x - x0, fitted.y - y0);
        cairo_scale(placed.cr.get(), fitted.width / loaded->width, fitted.height / loaded->height);
        cairo_set_source_surface(placed.cr.get(), source.get(), 0, 0);
        // The surface was rounded outwards to whole pixels, so its rim can lie past the picture.
        // Repeating the edge pixels keeps that rim from mixing with transparency and darkening or
        // thinning the border.
        cairo_pattern_set_extend(cairo_get_source(placed.cr.get()), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(placed.cr.get()), CAIRO_FILTER_GOOD);
        cairo_paint(placed.cr.get());
        auto picture = placed.take();
        if (sigma > 0.5) draw::blurArgb(picture.pixels.data(), picture.width, picture.height, sigma);
        draw::SurfacePtr blurred(
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.pixels.data()),
                                                CAIRO_FORMAT_ARGB32, picture.width, picture.height, picture.width * 4));
        // Cuts back to the exact fitted rectangle, since the rounded-out surface would otherwise
        // spill a fraction of a pixel into the coloured bars.
        cairo_rectangle(canvas.cr.get(), fitted.x, fitted.y, fitted.width, fitted.height);
        cairo_clip(canvas.cr.get());
        cairo_set_source_surface(canvas.cr.get(), blurred.get(), x0, y0);
        cairo_paint(canvas.cr.get());
      }
      made = std::make_shared<ArgbPicture>(canvas.take());
    }
    std::lock_guard guard(lock_);
    if (backgrounds_.size() > kMaxImageBackgrounds) backgrounds_.clear();
    backgrounds_[key] = made;
    return made;
  }
  std::lock_guard guard(lock_);
  backgrounds_[key] = made;
  return made;
}

std::shared_ptr<const ArgbPicture> FrameRenderer::baseCanvas(const ExportFrame& frame,
                                                             const render::FrameLayout& layout) {
  const int width = static_cast<int>(layout.canvasWidth);
  const int height = static_cast<int>(layout.canvasHeight);
  auto bg = background(frame.background, width, height);
  const Rect& video = layout.videoRect;
  const double d = render::frameCornerRadius(frame, video);
  const double k = within(frame.shadow, 1);
  const bool bezel = frame.device && layout.bezelWidth > 0.5;
  // With no visible shadow and no bezel, the cached background is returned itself, without a copy.
  if (!(0.55 * k > 0.001) && !bezel) return bg;

  CanvasSurface canvas(width, height);
  // The background is shared with the cache and other threads, so the drawing goes onto a copy.
  // Both buffers have the same size because `background` was asked for this width and height.
  std::memcpy(canvas.picture.pixels.data(), bg->pixels.data(), bg->pixels.size() * 4);
  // Tells Cairo that the pixels were written without it, as it may otherwise rely on what it knew
  // of the surface before.
  cairo_surface_mark_dirty(canvas.surface.get());
  cairo_t* cr = canvas.cr.get();
  // With a bezel the shadow falls from the device's outline.
  Rect shadowRect = video;
  // Corners of half a pixel or less count as square. For a device the radius is rounded to whole
  // pixels.
  double shadowRadius = d > 0.5 ? (frame.device ? std::round(d) : d) : 0;
  if (bezel) {
    shadowRect = {video.x - layout.bezelWidth, video.y - layout.bezelWidth, video.width + 2 * layout.bezelWidth,
                  video.height + 2 * layout.bezelWidth};
    shadowRadius = std::round(d + layout.bezelWidth);
  }
  if (0.55 * k > 0.001) {
    // Opacity, drop and blur all grow with the shadow strength. For a 1920x1080 outline, strength
    // 1 gives opacity 0.55, a drop of 32.4 and a sigma of 54; strength 0.5 halves all three.
    const double shortSide = std::min(shadowRect.width, shadowRect.height);
    drawShadow(cr, shadowRect, shadowRadius, 0.55 * k, 0.03 * shortSide * k, 0.05 * shortSide * k);
  }
  if (bezel) {
    // Save and restore confine the rounded clip to the bezel.
    cairo_save(cr);
    draw::roundedRectangle(cr, shadowRect.x, shadowRect.y, shadowRect.width, shadowRect.height, shadowRadius);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.23, 0.23, 0.25);
    cairo_paint(cr);
    // Leaves a lighter rim 1.5 pixels wide around the darker body. This inner rectangle has square
    // corners; the clip set above rounds them off.
    cairo_rectangle(cr, shadowRect.x + 1.5, shadowRect.y + 1.5, shadowRect.width - 3, shadowRect.height - 3);
    cairo_set_source_rgb(cr, 0.07, 0.07, 0.08);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  return std::make_shared<ArgbPicture>(canvas.take());
}

std::shared_ptr<const render::Coverage> FrameRenderer::cornerMask(double radius) {
  // Written as a negation so that a NaN radius also gives no mask.
  if (!(radius > 0.5)) return nullptr;
  const std::string key = fmt::format("corner@{}", static_cast<long>(radius));
  {
    std::lock_guard guard(lock_);
    if (auto it = masks_.find(key); it != masks_.end()) return it->second;
  }
  const int size = static_cast<int>(std::ceil(radius));
  draw::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A8, size, size));
  draw::CairoPtr cr(cairo_create(surface.get()));
  // The rectangle is four times the surface's size, so only its top-left corner falls inside. A
  // radius of 12.4 gives a 13 pixel surface and a 52 pixel rectangle, whose next corner starts at
  // 39.6.
  draw::roundedRectangle(cr.get(), 0, 0, 4.0 * size, 4.0 * size, radius);
  cairo_fill(cr.get());
  cairo_surface_flush(surface.get());
  auto mask = std::make_shared<render::Coverage>();
  mask->width = mask->height = size;
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Cairo may pad each A8 row up to its stride; copying row by row leaves the coverage packed at
  // `size` bytes a row.
  for (int y = 0; y < size; ++y) mask->alpha.insert(mask->alpha.end(), data + y * stride, data + y * stride + size);
  std::lock_guard guard(lock_);
  if (masks_.size() > kMaxMasks) masks_.clear();
  masks_[key] = mask;
  return mask;
}

// Rounds the box to whole pixels, limits the radius to half the shorter side and draws either a
// circle or a rounded rectangle. An empty box gives null.
std::shared_ptr<const render::Coverage> FrameRenderer::cameraMask(double width, double height, double radius) {
  const int w = static_cast<int>(std::lround(width));
  const int h = static_cast<int>(std::lround(height));
  if (w <= 0 || h <= 0) return nullptr;
  // A 300x200 box with a radius of 500 gets 100; a negative radius becomes 0.
  const double r = std::max(0.0, std::min(0.5 * std::min(width, height), radius));
  const std::string key = fmt::format("camera{}x{}@{:.3f}", w, h, r);
  {
    std::lock_guard guard(lock_);
    if (auto it = masks_.find(key); it != masks_.end()) return it->second;
  }
  draw::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  draw::CairoPtr cr(cairo_create(surface.get()));
  // Counts as a circle when the sides differ by less than a pixel and the radius is within half a
  // pixel of half the width. A 200x200 box with radius 100 is solid out to 98.75 and clear from
  // 100 on.
  if (std::abs(width - height) < 1 && r >= 0.5 * width - 0.5) {
    // A circle with a soft edge 1.25 pixels wide.
    draw::PatternPtr radial(
        cairo_pattern_create_radial(w / 2.0, h / 2.0, std::max(r - 1.25, 0.0), w / 2.0, h / 2.0, r));
    cairo_pattern_add_color_stop_rgba(radial.get(), 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(radial.get(), 1, 1, 1, 1, 0);
    cairo_set_source(cr.get(), radial.get());
    // Painting the whole surface still leaves the corners clear, because a gradient repeats its
    // last stop, here alpha 0, beyond its outer circle.
    cairo_paint(cr.get());
  } else {
    draw::roundedRectangle(cr.get(), 0, 0, w, h, r < 0.5 ? 0 : r);
    cairo_fill(cr.get());
  }
  cairo_surface_flush(surface.get());
  auto mask = std::make_shared<render::Coverage>();
  mask->width = w;
  mask->height = h;
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < h; ++y) mask->alpha.insert(mask->alpha.end(), data + y * stride, data + y * stride + w);
  std::lock_guard guard(lock_);
  if (masks_.size() > kMaxMasks) masks_.clear();
  masks_[key] = mask;
  return mask;
}

// Draws the shadow first and the white border shape over it, and returns them as one sprite whose
// x and y are offsets from the box's corner. Null means there is nothing to put under the camera.
render::SpriteRef FrameRenderer::cameraBackdrop(double width, double height, double radius, double borderWidth,
                                                double shadow) {
  const bool border = borderWidth > 0.25;
  const bool shade = shadow > 0.001;
  if (!border && !shade) return nullptr;
  const std::string key = fmt::format("{:.2f}x{:.2f}@{:.2f}|{:.2f}|{:.3f}", width, height, radius, borderWidth, shadow);
  {
    std::lock_guard guard(lock_);
    if (auto it = backdrops_.find(key); it != backdrops_.end()) return it->second;
  }
  // The outer outline: the box grown by the border.
  const double b = border ? borderWidth : 0;
  const Rect outer{-b, -b, width + 2 * b, height + 2 * b};
  // Growing the radius with the box keeps the band evenly wide round the corners: a 200x200 box
  // with radius 20 and a border of 4 gets a 208x208 outline with radius 24. Square corners stay
  // square.
  const double outerRadius = radius > 0 ? radius + b : 0;
  const double k = std::min(shadow, 1.0);
  const double d = std::min(outer.width, outer.height);
  const double drop = shade ? 0.03 * d * k : 0;
  const double sigma = shade ? 0.05 * d * k : 0;
  const int reach = render::gaussianReach(sigma) + 2;
  const int left = static_cast<int>(std::floor(outer.x)) - reach;
  const int top = static_cast<int>(std::floor(outer.y)) - reach;
  // The height also includes the drop, so the lowered shadow is not cut off at the bottom.
  CanvasSurface canvas(static_cast<int>(std::ceil(outer.width)) + 2 * reach + 2,
                       static_cast<int>(std::ceil(outer.height + drop)) + 2 * reach + 2);
  cairo_t* cr = canvas.cr.get();
  // From here on drawing uses the box's own coordinates, and surface pixel (0, 0) stands for
  // (left, top), the position given to the sprite.
  cairo_translate(cr, -left, -top);
  if (shade) drawShadow(cr, outer, outerRadius, 0.55 * k, drop, sigma);
  if (border) {
    draw::roundedRectangle(cr, outer.x, outer.y, outer.width, outer.height, outerRadius);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_fill(cr);
  }
  auto picture = canvas.take();
  auto sprite = std::make_shared<render::Sprite>();
  sprite->width = picture.width;
  sprite->height = picture.height;
  sprite->x = left;
  sprite->y = top;
  sprite->pixels = std::move(picture.pixels);
  std::lock_guard guard(lock_);
  if (backdrops_.size() > kMaxMasks) backdrops_.clear();
  backdrops_[key] = sprite;
  return sprite;
}

}  // namespace kovane::native
