/*
 * Draws the recorded cursor onto a video frame. For a time t, render takes the visibility and one
 * or more weighted points from the path, picks a picture by the chosen look, scales it in relation
 * to the frame height and blends it in with its hot spot on the recorded point. Theme pictures are
 * loaded through Xcursor, with an arrow drawn by Cairo as the fallback. Finished pictures are kept
 * under lock_, which is not held while a picture is being made, so a slow theme read does not hold
 * up threads that find theirs in the cache.
 */
#include "platform/draw/CursorRenderer.h"

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/draw/Cairo.h"

namespace kovane::native {
namespace {

using Image = CursorRenderer::Image;

// The desktop theme's names for each shape, most specific first.
std::vector<const char*> themeNames(std::string_view shape) {
  if (shape == "ibeam") return {"xterm", "text", "ibeam"};
  if (shape == "pointing") return {"hand2", "pointer", "pointing_hand"};
  if (shape == "open-hand") return {"openhand", "grab"};
  if (shape == "closed-hand") return {"closedhand", "grabbing", "fleur"};
  if (shape == "crosshair") return {"crosshair", "cross"};
  if (shape == "resize-h") return {"sb_h_double_arrow", "ew-resize", "h_double_arrow"};
  if (shape == "resize-v") return {"sb_v_double_arrow", "ns-resize", "v_double_arrow"};
  if (shape == "not-allowed") return {"not-allowed", "crossed_circle", "no-drop"};
  if (shape == "drag-copy") return {"dnd-copy", "copy"};
  if (shape == "drag-link") return {"dnd-link", "alias", "link"};
  if (shape == "context-menu") return {"context-menu"};
  if (shape == "disappearing") return {"pirate", "X_cursor"};
  // Also catches each key not listed above, so an unknown shape becomes the plain arrow.
  return {"left_ptr", "default", "arrow"};
}

// Theme files are read one at a time: the library's theme lookup is not made for threads.
std::mutex& themeLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<const Image> loadThemeImage(std::string_view shape) {
  const char* theme = std::getenv("XCURSOR_THEME");
  int size = 24;
  // Text that is not a number reads as 0 and is raised to 8; without the variable the size stays
  // 24.
  if (const char* text = std::getenv("XCURSOR_SIZE")) size = std::clamp(std::atoi(text), 8, 256);
  std::lock_guard guard(themeLock());
  for (const char* name : themeNames(shape)) {
    XcursorImage* loaded = XcursorLibraryLoadImage(name, theme, size);
    if (loaded == nullptr) continue;
    auto image = std::make_shared<Image>();
    image->width = static_cast<int>(loaded->width);
    image->height = static_cast<int>(loaded->height);
    // The pixels are copied because XcursorImageDestroy frees them; every field has to be read
    // before that call.
    image->pixels.assign(loaded->pixels, loaded->pixels + static_cast<std::size_t>(loaded->width) * loaded->height);
    image->hotX = loaded->xhot;
    image->hotY = loaded->yhot;
    // The nominal size the theme gives the picture, which may differ from both its pixel height
    // and the size asked for. render needs it for the fallback scale.
    image->nominalHeight = loaded->size;
    XcursorImageDestroy(loaded);
    // A picture without a usable height or nominal size is dropped and the next name is tried.
    if (image->height > 0 && image->nominalHeight > 0) return image;
  }
  return nullptr;
}

// Runs draw on a 64 x 64 canvas and wraps the result as a cursor picture; null when the canvas
// cannot be made. The hot spot is in canvas pixels.
template <class Draw>
std::shared_ptr<const Image> drawImage(double hotX, double hotY, double nominal, Draw draw) {
  draw::SpriteCanvas canvas(64, 64);
  if (!canvas.ok()) return nullptr;
  draw(canvas.cr());
  auto sprite = canvas.finish();
  if (!sprite) return nullptr;
  auto image = std::make_shared<Image>();
  image->width = 64;
  image->height = 64;
  image->pixels = sprite->pixels;
  image->hotX = hotX;
  image->hotY = hotY;
  image->nominalHeight = nominal;
  return image;
}

std::shared_ptr<const Image> drawnArrow() {
  return drawImage(0, 0, 24, [](cairo_t* cr) {
    // The outline is given on a 24-unit grid and enlarged by 64 / 24, so (12, 11.5) lands near
    // (32, 30.7). The tip sits at (0, 0), the hot spot passed above. With no current point yet,
    // the first line_to only sets the start.
    static constexpr double kGrid[][2] = {{0, 0}, {0, 16}, {4, 12.5}, {6.5, 19}, {9.5, 17.5}, {7, 11.5}, {12, 11.5}};
    for (const auto& [gx, gy] : kGrid) cairo_line_to(cr, gx * 64 / 24, gy * 64 / 24);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Keeps the path for the stroke below; a plain fill would clear it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 3.733333333333333);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  });
}

// The picture scaled by `scale`, its top-left corner at (x, y) in frame pixels, faded by `alpha`.
render::SpriteRef placeScaled(const Image& image, double scale, double x, double y, double alpha) {
  // The sprite sits on whole pixels and the fraction is drawn into it, so slow movement does not
  // jump from pixel to pixel. At x = 10.3, a picture 64 wide at scale 0.5 gets left 10 and a width
  // of ceil(32.3) + 1 = 34. floor keeps the fraction positive left of the frame too.
  const int left = static_cast<int>(std::floor(x));
  const int top = static_cast<int>(std::floor(y));
  const int w = static_cast<int>(std::ceil(image.width * scale + (x - left))) + 1;
  const int h = static_cast<int>(std::ceil(image.height * scale + (y - top))) + 1;
  draw::SpriteCanvas canvas(w, h);
  if (!canvas.ok()) return nullptr;
  // This surface borrows the picture's pixels without copying them, so image has to outlive it.
  // The cast only satisfies the C interface: the surface is used as a source and not drawn to.
  draw::SurfacePtr source(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32,
      image.width, image.height, image.width * 4));
  cairo_t* cr = canvas.cr();
  // Shifted before scaling, so the fraction stays in frame pixels; the other way round it would be
  // multiplied by scale.
  cairo_translate(cr, x - left, y - top);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, source.get(), 0, 0);
  // The filter belongs to the pattern made by the line above, so it has to be set after it.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, alpha);
  return canvas.finish(left, top);
}

}  // namespace

std::shared_ptr<const Image> CursorRenderer::systemImage(std::string_view shape) {
  // Keys come from the shape table, so any number of recorded names fills at most 13 entries.
  const std::string key(render::cursorShapeKey(shape));
  {
    std::lock_guard guard(lock_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  auto image = loadThemeImage(key);
  // The arrow is then cached under this shape's key, so a theme without the shape is not searched
  // again.
  if (!image) image = drawnArrow();
  if (!image) return nullptr;
  // Two threads that both missed may each make the picture; the later one replaces the cached
  // entry, and the other lives on through its shared pointer.
  std::lock_guard guard(lock_);
  cache_[key] = image;
  return image;
}

std::shared_ptr<const Image> CursorRenderer::outlineImage() {
  {
    std::lock_guard guard(lock_);
    // Kept in the same map as the theme shapes, so cachedShapes counts it too; the dot has its own
    // field and is not counted.
    if (auto it = cache_.find("#outline"); it != cache_.end()) return it->second;
  }
  auto image = drawnArrow();
  if (!image) return nullptr;
  std::lock_guard guard(lock_);
  cache_["#outline"] = image;
  return image;
}

std::shared_ptr<const Image> CursorRenderer::dotImage() {
  {
    std::lock_guard guard(lock_);
    if (dot_) return dot_;
  }
  // Radius 29.5 plus half the line width of 5 gives 32, so the ring just reaches the canvas edge.
  // The nominal size of 0 is not used, as render sizes the dot by its height.
  auto image = drawImage(32, 32, 0, [](cairo_t* cr) {
    cairo_arc(cr, 32, 32, 29.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.55);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
  });
  if (!image) return nullptr;
  std::lock_guard guard(lock_);
  dot_ = image;
  return image;
}

std::size_t CursorRenderer::cachedShapes() const {
  std::lock_guard guard(lock_);
  return cache_.size();
}

void CursorRenderer::render(const render::CursorPath& path, const ExportCursor& style, const render::YuvImage& frame,
                            double t) {
  const double W = frame.width;
  const double H = frame.height;
  if (W <= 0 || H <= 0) return;
  const auto visibility = path.visibility(t, style.hideIdleSeconds);
  if (!visibility) return;
  std::vector<render::CursorPath::Weighted> entries;
  // The trail spreads the cursor over several weighted points; without blur one point carries the
  // full weight. With no point the list stays empty and nothing is drawn.
  if (style.motionBlur) {
    entries = path.blurTrail(t, style.smoothing);
  } else if (auto p = path.point(t, style.smoothing)) {
    entries.push_back({*p, 1.0});
  }
  // Checked first because clamp would let a NaN through.
  const double sizeScale = std::isfinite(style.size) ? std::clamp(style.size, 0.25, 4.0) : 1.0;
  const double lookFactor = style.look == ExportCursorLook::outline ? 1.5 : 1.0;
  for (const auto& [point, weight] : entries) {
    std::shared_ptr<const Image> image;
    switch (style.look) {
      case ExportCursorLook::dot: image = dotImage(); break;
      case ExportCursorLook::outline: image = outlineImage(); break;
      case ExportCursorLook::system: image = systemImage(point.cursor); break;
    }
    if (!image || image->height <= 0) continue;
    std::optional<double> recorded;
    // The recorded size is a share of the frame height: 0.03 on 1080 rows gives 32.4 pixels.
    // Values outside the limits are ignored and the fallback size is used.
    if (point.size && *point.size > 0.0005 && *point.size < 0.5) recorded = H * *point.size;
    const double px = W * point.x;
    const double py = point.y * H;
    // A recorded position far outside the picture (or not a number) draws nothing.
    if (!(px > -W && px < 2 * W && py > -H && py < 2 * H)) continue;
    const double alpha = std::clamp(weight * *visibility, 0.0, 1.0);
    render::SpriteRef sprite;
    if (style.look == ExportCursorLook::dot) {
      // Without a recorded size, 1080 rows give a base of 23.76 and, at size 1, a diameter of
      // 16.6.
      const double base = recorded.value_or(std::max(8.0, 0.022 * H));
      const double diameter = std::max(4.0, 0.7 * base * sizeScale);
      const double scale = diameter / image->height;
      sprite = placeScaled(*image, scale, px - diameter / 2, py - diameter / 2, alpha);
    } else {
      // A nominal size of 24 stands for 2.2% of the frame height: 23.76 pixels on 1080 rows, and
      // 47.52 for a nominal 48.
      const double fallback =
          image->nominalHeight > 0 ? std::max(8.0, 0.022 * H * image->nominalHeight / 24) : std::max(8.0, 0.022 * H);
      const double base = recorded.value_or(fallback);
      // Divides by the picture's real height, so base is the drawn height: the 64-pixel arrow at
      // base 23.76 is scaled by 0.37, or 0.56 with the outline look's factor of 1.5.
      const double scale = base * sizeScale * lookFactor / image->height;
      if (!std::isfinite(scale) || !(scale > 0)) continue;
      // The hot spot scales with the picture: with hotX 8 and scale 1.5, a point at 500 puts the
      // left edge at 488.
      sprite = placeScaled(*image, scale, px - image->hotX * scale, py - image->hotY * scale, alpha);
    }
    if (sprite) render::blendSprite(frame, *sprite, 0, 0);
  }
}

}  // namespace kovane::native
