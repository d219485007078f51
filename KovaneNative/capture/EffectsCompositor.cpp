/*
 * Draws the recording's effects over a copy of each screen picture. render takes a buffer from the
 * pool, copies or fits the screen into it, reads the pointer once, and then paints highlight,
 * click rings, strokes, lens and key labels in that order, so later ones cover earlier ones. The
 * screen picture itself is only read, which lets the lens magnify it without the effects. Cairo
 * surfaces share memory with the buffers, so direct pixel writes and cairo drawing have to be
 * separated by flush and mark_dirty. Click state and the stroke picture are carried from frame to
 * frame.
 */
#include "capture/EffectsCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include "platform/draw/KeystrokeRenderer.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Pointer.h"

namespace kovane::native {
namespace {

// The frames in flight between the compositor and the encoder's converter stay well under this;
// past it the session drops the frame rather than wait.
constexpr std::size_t kMinimumBuffers = 6;
constexpr std::size_t kMaximumBuffers = 12;
// Within a fast drawing gesture the strokes are redrawn at most this often.
constexpr double kStrokeRedrawSeconds = 0.05;

// These deleters each drop one reference. Cairo counts references, so a pattern set as a context's
// source stays alive while the context uses it.
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDestroy {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using Context = std::unique_ptr<cairo_t, ContextDestroy>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDestroy>;

// Frames are opaque: the padding byte is never taken for alpha.
Surface wrap(const BgraView& view) {
  // The surface borrows the pixels without copying them, so view.data must stay valid for as long
  // as the surface is used.
  return Surface(
      cairo_image_surface_create_for_data(view.data, CAIRO_FORMAT_RGB24, view.width, view.height, view.stride));
}

cairo_surface_t* surfaceOf(BgraBuffer& buffer) {
  // The surface is made once and kept with its buffer, so a buffer that still carries one isn't
  // wrapped again. It points into the buffer's own pixels and must not be used after them.
  if (!buffer.attachment) {
    cairo_surface_t* surface = wrap(buffer.view()).release();
    buffer.attachment =
        std::shared_ptr<void>(surface, [](void* s) { SurfaceDestroy()(static_cast<cairo_surface_t*>(s)); });
  }
  return static_cast<cairo_surface_t*>(buffer.attachment.get());
}

// The screen into the frame by the recording's one rule: the same size copied, any other fitted
// with its aspect kept between black bars.
void copyFrame(const BgraView& screen, BgraBuffer& out, cairo_surface_t* target) {
  if (screen.width == out.width && screen.height == out.height) {
    // Rows are copied one by one because the two strides may differ. At 4 bytes a pixel, a row
    // 1920 wide is 7680 bytes, without the padding.
    const auto rowBytes = static_cast<std::size_t>(out.width) * 4;
    for (int y = 0; y < out.height; ++y) {
      std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.stride,
                  screen.data + static_cast<std::size_t>(y) * screen.stride, rowBytes);
    }
    // memcpy wrote behind cairo's back; this tells it to drop anything it has cached about the
    // surface.
    cairo_surface_mark_dirty(target);
    return;
  }
  const auto fit = capture::fitPicture(screen.width, screen.height, out.width, out.height);
  Surface source = wrap(screen);
  Context cr(cairo_create(target));
  // SOURCE replaces what is there. The whole frame is blackened first because a pooled buffer can
  // still hold an earlier picture where the bars go.
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_paint(cr.get());
  cairo_rectangle(cr.get(), fit.left, fit.top, fit.width, fit.height);
  // Keeps the second paint, which also uses SOURCE, inside the picture's rectangle, so the bars
  // stay as painted.
  cairo_clip(cr.get());
  cairo_translate(cr.get(), fit.left, fit.top);
  // Maps screen pixels onto the fitted rectangle: a 1920 by 1200 screen fitted as 1728 by 1080 is
  // scaled by 0.9 both ways.
  cairo_scale(cr.get(), double(fit.width) / screen.width, double(fit.height) / screen.height);
  cairo_set_source_surface(cr.get(), source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  cairo_paint(cr.get());
}

// A square is enough for a round shape because the gradients passed in are transparent from the
// circle that touches its sides outwards. The context's source is left changed.
void fillSquare(cairo_t* cr, cairo_pattern_t* pattern, PixelPoint center, double half) {
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, center.x - half, center.y - half, 2 * half, 2 * half);
  cairo_fill(cr);
}

void drawHighlight(cairo_t* cr, const HighlightShape& h) {
  Pattern gradient(
      cairo_pattern_create_radial(h.center.x, h.center.y, h.innerRadius, h.center.x, h.center.y, h.outerRadius));
  cairo_pattern_add_color_stop_rgba(gradient.get(), 0, kHighlightRed, kHighlightGreen, kHighlightBlue, h.alpha);
  cairo_pattern_add_color_stop_rgba(gradient.get(), 1, kHighlightRed, kHighlightGreen, kHighlightBlue, 0);
  // PAD carries the end colours on: full alpha inside innerRadius, and nothing beyond outerRadius,
  // which covers the square's corners.
  cairo_pattern_set_extend(gradient.get(), CAIRO_EXTEND_PAD);
  fillSquare(cr, gradient.get(), h.center, h.outerRadius);
}

// One gradient from the ring's inner edge to its outer edge rises to alpha on the circle and falls
// away again, as RingShape::opacityAt describes.
void drawRing(cairo_t* cr, const RingShape& ring) {
  // The ring reaches one width to either side of its radius. With radius 20 and width 4 it runs
  // from 16 to 24 with its peak at 0.5; with radius 2 the inner edge stops at 0, the outer is 6
  // and the peak moves to 1/3.
  const double inner = std::max(0.0, ring.radius - ring.width);
  const double outer = ring.radius + ring.width;
  if (!(outer > inner) || !(ring.alpha > 0)) return;
  Pattern gradient(
      cairo_pattern_create_radial(ring.center.x, ring.center.y, inner, ring.center.x, ring.center.y, outer));
  cairo_pattern_add_color_stop_rgba(gradient.get(), 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(gradient.get(), (ring.radius - inner) / (outer - inner), 1, 1, 1, ring.alpha);
  cairo_pattern_add_color_stop_rgba(gradient.get(), 1, 1, 1, 1, 0);
  fillSquare(cr, gradient.get(), ring.center, outer);
}

// Fills a soft-edged disc with the enlarged clean picture, then draws the border. The context's
// matrix and clip are restored in between.
void drawLens(cairo_t* cr, const LensShape& lens, const BgraView& clean, int width, int height) {
  Surface source = wrap(clean);
  cairo_save(cr);
  cairo_rectangle(cr, lens.center.x - lens.squareHalf, lens.center.y - lens.squareHalf, 2 * lens.squareHalf,
                  2 * lens.squareHalf);
  cairo_clip(cr);
  // The frame without effects, zoomed about the pointer.
  cairo_translate(cr, lens.center.x, lens.center.y);
  // Cairo applies the last transform first: a clean pixel is fitted into the frame, then moved
  // away from the pointer by the zoom. With zoom 2, something 10 pixels to the right of the
  // pointer appears 20 to the right, and the point under it stays put.
  cairo_scale(cr, lens.zoom, lens.zoom);
  cairo_translate(cr, -lens.center.x, -lens.center.y);
  const auto fit = capture::fitPicture(clean.width, clean.height, width, height);
  cairo_translate(cr, fit.left, fit.top);
  cairo_scale(cr, double(fit.width) / clean.width, double(fit.height) / clean.height);
  cairo_set_source_surface(cr, source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // A source keeps the matrix that was in force when it was set, so this reset leaves the zoomed
  // picture alone and lets the mask be given in plain frame pixels.
  cairo_identity_matrix(cr);
  // The last 1.5 pixels fade out: a radius of 80 is opaque up to 78.5 and gone at 80. The max
  // keeps a tiny lens from asking for a negative radius.
  Pattern mask(cairo_pattern_create_radial(lens.center.x, lens.center.y, std::max(0.0, lens.radius - 1.5),
                                           lens.center.x, lens.center.y, lens.radius));
  cairo_pattern_add_color_stop_rgba(mask.get(), 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(mask.get(), 1, 0, 0, 0, 0);
  cairo_pattern_set_extend(mask.get(), CAIRO_EXTEND_PAD);
  cairo_mask(cr, mask.get());
  cairo_restore(cr);
  // Drawn after the restore, so the lens's square clip cannot cut the ring.
  drawRing(cr, lens.border);
}

// Reads the X pointer over a connection of the reader's own, made on first use on the thread
// that renders (the process's shared connection serves other threads' single requests).
struct XPointerReader {
  // The shared slot lets copies of the reader use one connection and lets the const call replace
  // it. It is filled without a lock, so copies must not be called from two threads at once.
  std::shared_ptr<std::unique_ptr<x11::Connection>> connection = std::make_shared<std::unique_ptr<x11::Connection>>();

  std::optional<capture::PointerReading> operator()() const {
    // A broken connection is replaced on the next call. If opening fails there is no reading this
    // time, and the following call tries again.
    if (!*connection || (*connection)->broken()) {
      auto opened = x11::Connection::open();
      if (!opened) return std::nullopt;
      *connection = std::move(*opened);
    }
    const auto state = x11::queryPointer(**connection);
    if (!state) return std::nullopt;
    return capture::PointerReading{state->x, state->y, state->buttons};
  }
};

}  // namespace

PointerReadings desktopPointerReadings() {
  return XPointerReader{};
}

// Reduces a reading to a place and one pressed flag. Without a reader or a reading the result is a
// default state; bits outside the three button masks don't count as pressed.
PointerReader pointerStates(PointerReadings read) {
  return [read = std::move(read)]() -> PointerState {
    const auto reading = read ? read() : std::nullopt;
    if (!reading) return {};
    return {ScreenPoint{double(reading->x), double(reading->y)},
            (reading->buttons & (x11::kLeftButton | x11::kRightButton | x11::kOtherButton)) != 0};
  };
}

KeyLabelPainter keyLabelPlates() {
  // One renderer is kept alive by the returned painter and shared by its copies, instead of being
  // made anew for each frame.
  auto renderer = std::make_shared<KeystrokeRenderer>();
  return [renderer](const std::vector<KeystrokeMonitor::VisibleLabel>& labels, BgraView frame) {
    renderer->render(labels, frame, Rect{0, 0, double(frame.width), double(frame.height)});
  };
}

// The strokes drawn so far, as one transparent picture of the frame's size, and the box they cover.
struct EffectsCompositor::StrokeCache {
  Surface surface;
  bool valid = false;
  std::int64_t version = 0;
  Rect area;
  double renderedAt = 0;
  // The box around the strokes in frame pixels; all zero when no stroke could be placed.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  // Redraws when the strokes or the area changed, at most every kStrokeRedrawSeconds for the
  // same area; false when there is nothing to draw.
  bool refresh(const FrameMapping& mapping, const AnnotationStore& store, double now) {
    if (!mapping.area) return false;
    auto [strokes, storeVersion] = store.snapshot();
    // Checked before the cache, so cleared strokes vanish with the next frame and don't wait for
    // the redraw interval.
    if (strokes.empty()) return false;
    // A changed version alone waits: a stroke altered 0.02 s after the last redraw shows the old
    // picture until 0.05 s have passed. A changed area redraws at once, since the cached positions
    // would be wrong.
    if (valid && area == *mapping.area && (version == storeVersion || now - renderedAt < kStrokeRedrawSeconds)) {
      return true;
    }
    if (!surface) {
      surface = Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, mapping.width, mapping.height));
      if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        // Dropping the failed surface lets the next refresh try to make it again.
        surface.reset();
        return false;
      }
    }
    Context cr(cairo_create(surface.get()));
    // The surface is reused, so the previous strokes have to be wiped; OVER is then restored to
    // let strokes blend.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    const double scale = mapping.scale();
    bool any = false;
    for (const auto& stroke : strokes) {
      std::vector<PixelPoint> points;
      for (const auto& p : stroke.points) {
        // Points that can't be mapped are skipped, and the line joins their neighbours directly.
        if (auto mapped = mapping.pixel(p)) points.push_back(*mapped);
      }
      if (points.empty()) continue;
      cairo_set_source_rgba(cr.get(), stroke.color.red, stroke.color.green, stroke.color.blue, stroke.color.alpha);
      cairo_set_line_width(cr.get(), stroke.width * scale);
      cairo_move_to(cr.get(), points[0].x, points[0].y);
      // A single point is a dot: a line too short to see, capped round on both ends.
      if (points.size() == 1) cairo_line_to(cr.get(), points[0].x + 0.1, points[0].y);
      for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr.get(), points[i].x, points[i].y);
      double ex0, ey0, ex1, ey1;
      // Must come before cairo_stroke, which consumes the path. The extents include the line width
      // and round caps, so the box covers the ink and not just the points.
      cairo_stroke_extents(cr.get(), &ex0, &ey0, &ex1, &ey1);
      if (!any) {
        x0 = ex0, y0 = ey0, x1 = ex1, y1 = ey1;
      } else {
        x0 = std::min(x0, ex0), y0 = std::min(y0, ey0), x1 = std::max(x1, ex1), y1 = std::max(y1, ey1);
      }
      any = true;
      cairo_stroke(cr.get());
    }
    cairo_surface_flush(surface.get());
    valid = true;
    version = storeVersion;
    area = *mapping.area;
    renderedAt = now;
    // Resets a box left by an earlier drawing, so paint does nothing. The cache still counts as
    // valid, which avoids redrawing an empty picture for each frame.
    if (!any) x0 = y0 = x1 = y1 = 0;
    return true;
  }

  void paint(cairo_t* cr) const {
    if (!(x1 > x0) || !(y1 > y0)) return;
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    // Rounded outwards to whole pixels so the fill has no half-covered edges: 10.4 to 20.2 becomes
    // 10 to 21.
    cairo_rectangle(cr, std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0));
    cairo_fill(cr);
  }
};

NativeResult<std::unique_ptr<EffectsCompositor>> EffectsCompositor::make(int width, int height,
                                                                         const RecordingEffectsSettings& settings,
                                                                         Inputs inputs) {
  auto pool = BgraBufferPool::make(width, height, kMinimumBuffers, kMaximumBuffers, "recording effects");
  if (!pool) return std::unexpected(pool.error());
  return std::unique_ptr<EffectsCompositor>(
      new EffectsCompositor(width, height, settings, std::move(inputs), std::move(*pool)));
}

EffectsCompositor::EffectsCompositor(int width, int height, const RecordingEffectsSettings& settings, Inputs inputs,
                                     std::unique_ptr<BgraBufferPool> pool)
    : width_(width),
      height_(height),
      settings_(settings),
      inputs_(std::move(inputs)),
      pool_(std::move(pool)),
      strokeCache_(std::make_unique<StrokeCache>()) {}

// Defined here because StrokeCache is complete only in this file, and unique_ptr needs the whole
// type to delete it.
EffectsCompositor::~EffectsCompositor() = default;

// Returns null when the pool has no buffer to give, before the pointer or the click state is
// touched. now is in seconds and drives rings, stroke redraws and labels alike.
std::shared_ptr<BgraBuffer> EffectsCompositor::render(const BgraView& screen, double now) {
  auto out = pool_->acquire();
  if (!out) return nullptr;
  cairo_surface_t* target = surfaceOf(*out);
  copyFrame(screen, *out, target);

  const FrameMapping mapping{inputs_.captureFrame ? inputs_.captureFrame() : std::nullopt, width_, height_};
  const double scale = mapping.scale();
  std::optional<PixelPoint> pointer;
  bool pressed = false;
  if (mapping.area) {
    const PointerState state = inputs_.pointer ? inputs_.pointer() : PointerState{};
    pressed = state.pressed;
    if (state.location) pointer = mapping.pointer(*state.location);
  } else if (inputs_.pointer) {
    // Without a capture area there is no place to draw at, but the click tracker still gets the
    // button state, so it follows presses and releases.
    pressed = inputs_.pointer().pressed;
  }
  // Runs for each rendered frame and before the rings are asked for, so they reflect this frame's
  // button state.
  clicks_.observe(pressed, pointer, settings_.clickEffects, now);

  {
    Context cr(cairo_create(target));
    if (settings_.cursorHighlight && pointer) drawHighlight(cr.get(), highlightAt(*pointer, scale, pressed));
    for (const auto& ring : clicks_.rings(now, scale)) drawRing(cr.get(), ring);
    if (inputs_.strokes != nullptr && strokeCache_->refresh(mapping, *inputs_.strokes, now)) {
      strokeCache_->paint(cr.get());
    }
    if (settings_.magnifier && pointer)
      drawLens(cr.get(), lensAt(*pointer, scale, settings_.magnifierZoom), screen, width_, height_);
  }
  // Finishes cairo's pending drawing before the label painter writes to the same pixels directly
  // and before the buffer is handed out.
  cairo_surface_flush(target);

  if (inputs_.keystrokes && inputs_.labels) {
    const auto visible = inputs_.keystrokes->visibleLabels(now);
    if (!visible.empty()) {
      inputs_.labels(visible, out->view());
      cairo_surface_mark_dirty(target);
    }
  }
  return out;
}

}  // namespace kovane::native
