// The preview of a fresh screenshot: a small floating picture with its caption in the bottom-right
// corner of the display under the pointer; it fades in, stays 4.5 s and fades out. A click sends
// the screenshot's identifier to the host and closes it. One at a time. Main thread only.
#include <chrono>
#include <memory>

#include "bridge/EventEmitter.h"
#include "bridge/PathChecks.h"
#include "panels/OverlayPanels.h"
#include "panels/PanelPlacement.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/PanelWindow.h"
#include "platform/panels/Pictures.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::Point;
using panels::Size;

constexpr guint kFadeInMs = 160;
constexpr guint kStayMs = 4500;
constexpr guint kFadeOutMs = 220;
constexpr guint kFrameMs = 16;

// The one preview's whole state, kept for the life of the process and reused by each show. At most
// one timer runs at a time: a fade, or the wait between the two fades. `generation` goes up with
// each show, so a callback carrying an older number ends without touching the newer preview.
struct Preview {
  std::uint64_t generation = 0;
  SurfacePtr picture;
  std::string caption;
  std::optional<std::string> screenshotId;
  std::unique_ptr<PanelWindow> window;
  guint timer = 0;
  std::chrono::steady_clock::time_point fadeStarted;
  bool fadingOut = false;

  // Zero means no source is pending. A callback that is about to end its own source must clear
  // `timer` first, or a later call here would remove an id that is already gone.
  void stopTimer() {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
  }

  // Stops the timer first and drops the window before the picture, because the window's draw
  // handler reads the picture from this state. Calling it with nothing on show does no harm.
  void dismiss() {
    stopTimer();
    window.reset();
    picture.reset();
    screenshotId.reset();
  }

  // Runs the fade in or out by steps; the generation makes a fade end close only its own preview.
  void startFade(bool out) {
    stopTimer();
    fadingOut = out;
    fadeStarted = std::chrono::steady_clock::now();
    // The generation itself travels as the pointer value, so the callback has no data to free.
    timer = g_timeout_add(kFrameMs, &Preview::fadeStep, reinterpret_cast<gpointer>(generation));
  }

  static gboolean fadeStep(gpointer data);
  static gboolean stayOver(gpointer data);
};

Preview& preview() {
  static auto* state = new Preview();
  return *state;
}

gboolean Preview::fadeStep(gpointer data) {
  auto& p = preview();
  if (p.generation != reinterpret_cast<std::uint64_t>(data) || !p.window) return G_SOURCE_REMOVE;
  const auto duration = std::chrono::milliseconds(p.fadingOut ? kFadeOutMs : kFadeInMs);
  // Progress comes from the clock and not from counting ticks, so late ticks do not lengthen the
  // fade. 80 ms into the fade in, t is 0.5; 55 ms into the fade out, t is 0.25 and the opacity
  // 0.75.
  const double t = std::min(1.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - p.fadeStarted) /
                                     std::chrono::duration<double>(duration));
  p.window->setOpacity(p.fadingOut ? 1 - t : t);
  if (t < 1) return G_SOURCE_CONTINUE;
  p.timer = 0;
  if (p.fadingOut) {
    p.dismiss();
  } else {
    // The fade in counts as part of the stay: 4500 - 160 leaves 4340 ms, so the fade out starts
    // about 4.5 s after the show.
    p.timer = g_timeout_add(kStayMs - kFadeInMs, &Preview::stayOver, data);
  }
  return G_SOURCE_REMOVE;
}

gboolean Preview::stayOver(gpointer data) {
  auto& p = preview();
  if (p.generation != reinterpret_cast<std::uint64_t>(data) || !p.window) return G_SOURCE_REMOVE;
  p.timer = 0;
  p.startFade(true);
  return G_SOURCE_REMOVE;
}

}  // namespace

CapturePreviewPanel& CapturePreviewPanel::shared() {
  static auto* instance = new CapturePreviewPanel();
  return *instance;
}

NativeStatus CapturePreviewPanel::show(const std::string& path, const std::string& caption,
                                       const std::optional<std::string>& screenshotId) {
  auto& p = preview();
  // The previous preview closes before the new path is checked, so a call that fails leaves no
  // preview on screen.
  p.dismiss();
  ++p.generation;
  auto file = validatedFileURL(path, "path");
  if (!file) return std::unexpected(file.error());
  auto picture = loadPicture(*file, NativeError(ErrorCode::ioError, "That image could not be opened"));
  if (!picture) return std::unexpected(picture.error());
  p.picture = std::move(*picture);
  if (!ensureStarted()) return fail(ErrorCode::displayUnavailable, "No display is available for the preview");
  p.caption = caption;
  p.screenshotId = screenshotId;

  const double area = panels::previewImageHeight(pixelSize(p.picture.get()));
  // The extra 26 hold the caption, which is drawn from area + 5 to area + 21.
  const Size size{panels::kPreviewWidth, area + 26};
  const auto all = screens();
  const auto screen = panels::screenForPointer(all, pointer());
  const Point origin = screen ? panels::previewOrigin(size, screen->visibleFrame) : Point{20, 20};

  PanelWindow::Handlers handlers;
  handlers.draw = [area](cairo_t* cr, Size s) {
    auto& p = preview();
    roundedRect(cr, Rect{0, 0, s.width, s.height}, 12);
    setColour(cr, Colour{0.16, 0.16, 0.17, 0.92});
    cairo_fill(cr);
    const Rect image{4, 4, 200, area - 4};
    cairo_save(cr);
    roundedRect(cr, image, 8);
    cairo_clip(cr);
    paintPicture(cr, p.picture.get(), image, panels::PictureGravity::aspectFit);
    cairo_restore(cr);
    drawTextCentred(cr, p.caption, panels::TextStyle{11, false, false, 0}, Rect{6, area + 5, 196, 16}, white(0.55));
  };
  handlers.press = [](const PanelWindow::PointerEvent&) {
    auto& p = preview();
    // The event goes out before `dismiss`, which clears the identifier. Without an identifier a
    // click just closes the preview.
    if (p.screenshotId) EventEmitter::shared().emit(CapturePreviewOpenedEvent{*p.screenshotId});
    p.dismiss();
  };
  p.window = std::make_unique<PanelWindow>(PanelWindow::Options{PanelWindow::Kind::floating, 3, caption, false, 12},
                                           Rect{origin.x, origin.y, size.width, size.height}, std::move(handlers));
  // Made transparent before it is shown, so that it does not flash at full opacity ahead of the
  // first fade step.
  p.window->setOpacity(0);
  p.window->show();
  p.startFade(false);
  return {};
}

}  // namespace kovane::native
