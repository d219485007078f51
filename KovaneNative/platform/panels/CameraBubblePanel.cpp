/*
 * Shows a camera picture in one reusable floating window and keeps it current by polling. A timer
 * calls refresh, which pulls a frame from the source and scales it into a pixel buffer; draw later
 * paints that buffer whenever the window needs it. Showing again while the window is up swaps the
 * source and settings in place, and clearing the remembered frame is what makes the next tick
 * rebuild the picture. Hiding drops the window, buffer, settings and source, so settings are
 * present for as long as a window is.
 */
#include "platform/panels/CameraBubblePanel.h"

#include <algorithm>
#include <cmath>

#include "capture/BgraBuffer.h"
#include "capture/CameraFeed.h"
#include "capture/CameraFrameRenderer.h"
#include "panels/CameraBubbleLayout.h"
#include "panels/Screens.h"
#include "platform/ffmpeg/PictureScaler.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"

namespace kovane::native::panels::gtk {
namespace {

// Milliseconds between refreshes; the integer division gives 33.
constexpr guint kRefreshMs = 1000 / 30;
constexpr double kBorderWidth = 2.5;

}  // namespace

struct CameraBubblePanel::State {
  std::unique_ptr<PanelWindow> window;
  std::optional<CameraOverlaySettings> settings;
  FrameSource source;
  guint timer = 0;
  ffmpeg::PictureScaler scaler;
  std::optional<BgraBuffer> picture;  // the last camera picture, at the window's pixel size
  // Together with shownFrame this identifies the frame already in the picture. The pointer is
  // compared but never dereferenced, and the sequence tells frames apart when a new one lands at
  // an old address.
  std::uint64_t shownSequence = 0;
  const CameraFrame* shownFrame = nullptr;

  BubbleShape shape() const { return bubbleShape(settings->shape); }

  // Scales a new camera picture to fill the window (aspect fill), mirrored when asked.
  void refresh() {
    if (!window || !source) return;
    auto frame = source();
    if (!frame || frame->width <= 0 || frame->height <= 0) return;
    if (frame.get() == shownFrame && frame->sequence == shownSequence) return;
    const double pixelsPerPoint = scale();
    // Window points become device pixels: 160 points at a scale of 1.5 give 240. The floor of 1
    // keeps the buffer from being empty.
    const int w = std::max(1, static_cast<int>(std::lround(window->frame().width * pixelsPerPoint)));
    const int h = std::max(1, static_cast<int>(std::lround(window->frame().height * pixelsPerPoint)));
    // The buffer is reused until the pixel size changes. Its rows have no padding (stride is w *
    // 4), which the mirroring below and pixelAt rely on when they index by y * width.
    if (!picture || picture->width != w || picture->height != h) {
      picture = BgraBuffer{w, h, w * 4, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4), {}};
    }
    const auto placement = placePicture(frame->width, frame->height, w, h, false);
    // A failed scale leaves the remembered frame as it was, so the next tick tries the same frame
    // again.
    if (!scaler.draw(frame->view(), placement.crop, picture->view(), placement.place)) return;
    if (settings->mirror) {
      // Whole 32-bit pixels are swapped, so a row 0 1 2 3 becomes 3 2 1 0 while the channels
      // inside a pixel keep their order.
      auto* pixels = reinterpret_cast<std::uint32_t*>(picture->pixels.data());
      for (int y = 0; y < h; ++y) std::reverse(pixels + static_cast<std::size_t>(y) * w, pixels + (y + 1) * w);
    }
    shownFrame = frame.get();
    shownSequence = frame->sequence;
    window->redraw();
  }

  // The clip and the picture's scale sit between save and restore, so the border is stroked
  // afterwards in plain window points and is not cut by the clip.
  void draw(cairo_t* cr, Size area) {
    const Rect box{0, 0, area.width, area.height};
    const double radius = shape().cornerRadius;
    cairo_save(cr);
    roundedRect(cr, box, radius);
    cairo_clip(cr);
    setColour(cr, Colour{0.08, 0.08, 0.08, 1});
    cairo_paint(cr);
    if (picture) {
      // The surface borrows the picture's memory without copying it, so it must be gone before the
      // buffer is replaced.
      auto* surface = cairo_image_surface_create_for_data(picture->pixels.data(), CAIRO_FORMAT_RGB24, picture->width,
                                                          picture->height, picture->stride);
      cairo_scale(cr, area.width / picture->width, area.height / picture->height);
      cairo_set_source_surface(cr, surface, 0, 0);
      cairo_paint(cr);
      cairo_surface_destroy(surface);
    }
    cairo_restore(cr);
    // Half of a stroke falls outside its path, so the path moves in by 1.25 points and the 2.5
    // point border stays inside the window.
    roundedRect(cr, insetBy(box, kBorderWidth / 2, kBorderWidth / 2), std::max(radius - kBorderWidth / 2, 0.0));
    cairo_set_line_width(cr, kBorderWidth);
    setColour(cr, white(0.85));
    cairo_stroke(cr);
  }

  // Keeps the window's origin and changes its size and corners. Dropping the picture leaves the
  // dark background showing until the next refresh fills the new size.
  void applyShape() {
    const BubbleShape s = shape();
    const Rect now = window->frame();
    window->setFrame({now.x, now.y, s.size.width, s.size.height});
    window->setCornerRadii({s.cornerRadius, s.cornerRadius, s.cornerRadius, s.cornerRadius});
    picture.reset();
    shownFrame = nullptr;
    window->redraw();
  }
};

CameraBubblePanel& CameraBubblePanel::shared() {
  static auto* panel = new CameraBubblePanel();
  return *panel;
}

CameraBubblePanel::CameraBubblePanel() : state_(std::make_unique<State>()) {}
CameraBubblePanel::~CameraBubblePanel() = default;

bool CameraBubblePanel::show(const CameraOverlaySettings& settings, FrameSource source) {
  State& s = *state_;
  s.source = std::move(source);
  if (s.window) {
    const bool reshape = !s.settings || s.settings->shape != settings.shape;
    const bool remirror = !s.settings || s.settings->mirror != settings.mirror;
    s.settings = settings;
    if (reshape) {
      s.applyShape();
    } else if (remirror) {
      // Mirroring is baked into the buffer, so the current frame has to be processed again even
      // though it has not changed.
      s.shownFrame = nullptr;
    }
    return true;
  }
  if (!ensureStarted()) return false;
  s.settings = settings;
  const BubbleShape shape = s.shape();
  const auto all = screens();
  std::optional<Rect> area;
  if (auto screen = screenForPointer(all, pointer())) area = screen->visibleFrame;
  const Point origin = bubbleOrigin(shape.size, area);
  PanelWindow::Handlers handlers;
  // The handlers and the timer hold a reference to the state, which stays valid because the shared
  // panel is never deleted.
  handlers.draw = [&s](cairo_t* cr, Size size) { s.draw(cr, size); };
  handlers.press = [&s](const PanelWindow::PointerEvent& e) {
    if (e.button == 1) s.window->beginMove(e);
  };
  s.window = std::make_unique<PanelWindow>(
      PanelWindow::Options{PanelWindow::Kind::floating, 3, "Webcam preview", false, shape.cornerRadius},
      Rect{origin.x, origin.y, shape.size.width, shape.size.height}, std::move(handlers));
  s.window->show();
  s.picture.reset();
  s.shownFrame = nullptr;
  s.timer = g_timeout_add(
      kRefreshMs,
      [](gpointer data) -> gboolean {
        static_cast<State*>(data)->refresh();
        return G_SOURCE_CONTINUE;
      },
      &s);
  return true;
}

void CameraBubblePanel::hide() {
  State& s = *state_;
  // Zero means no timer is running, so hiding twice removes the source once.
  if (s.timer != 0) g_source_remove(s.timer);
  s.timer = 0;
  if (s.window) s.window->hide();
  s.window.reset();
  s.picture.reset();
  s.shownFrame = nullptr;
  s.settings.reset();
  s.source = nullptr;
}

std::optional<Rect> CameraBubblePanel::frame() const {
  if (!state_->window) return std::nullopt;
  return state_->window->frame();
}

std::optional<std::uint32_t> CameraBubblePanel::pixelAt(Point point) const {
  const State& s = *state_;
  if (!s.window || !s.picture) return std::nullopt;
  const Rect f = s.window->frame();
  // Maps panel points to picture pixels: in a 160 point wide panel with a 320 pixel picture, x =
  // 80 gives column 160, and x = 160 gives 320, clamped to 319. The border and the rounded corners
  // are not part of this buffer.
  const int x = std::clamp(static_cast<int>(point.x / f.width * s.picture->width), 0, s.picture->width - 1);
  const int y = std::clamp(static_cast<int>(point.y / f.height * s.picture->height), 0, s.picture->height - 1);
  return reinterpret_cast<const std::uint32_t*>(
             s.picture->pixels.data())[static_cast<std::size_t>(y) * s.picture->width + x] &
         0xffffffu;
}

}  // namespace kovane::native::panels::gtk
