// Pinned screenshots: borderless floating windows each showing one picture, placed in a cascade
// from the top-left corner of the display under the pointer. Escape or Ctrl+W closes the pin that
// has the keyboard; dragging moves it. Main thread only.
#include <algorithm>
#include <memory>
#include <vector>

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

constexpr double kCorner = 8;

// The window's handlers keep a raw pointer to their pin, so a pin lives on the heap and keeps its
// address when the list grows. The window is declared last and so destroyed first, while the
// picture its draw handler uses still exists.
struct Pin {
  SurfacePtr picture;
  std::unique_ptr<PanelWindow> window;
};

// `open` owns the pins on show. `cascade` counts placements, not open pins: closing one does not
// lower it, and unpinAll starts it again at 0.
struct Pins {
  std::vector<std::unique_ptr<Pin>> open;
  std::int64_t cascade = 0;

  void close(Pin* pin) {
    // Closed from its own key handler: the window goes after the event has been handled.
    auto it = std::find_if(open.begin(), open.end(), [pin](const auto& p) { return p.get() == pin; });
    // A pin that has already left the list is ignored, so a second close cannot queue a second
    // delete.
    if (it == open.end()) return;
    std::unique_ptr<Pin> closing = std::move(*it);
    // Off the list at once, so unpinAll can no longer reach it and the idle callback is its one
    // owner.
    open.erase(it);
    closing->window->hide();
    g_idle_add(
        [](gpointer data) {
          delete static_cast<Pin*>(data);
          return G_SOURCE_REMOVE;
        },
        closing.release());
  }

  // The cascade advances only when a screen is found; the fixed fallback position leaves it alone.
  Point nextOrigin(Size size) {
    const auto all = screens();
    const auto screen = panels::screenForPointer(all, pointer());
    if (!screen) return Point{80, 80};
    return panels::pinOrigin(size, cascade++, screen->visibleFrame);
  }
};

Pins& pins() {
  static auto* state = new Pins();
  return *state;
}

}  // namespace

PinnedShotPanel& PinnedShotPanel::shared() {
  static auto* instance = new PinnedShotPanel();
  return *instance;
}

// The path and the picture are checked before the display, so a bad file reports its own error
// even where no display is available.
NativeStatus PinnedShotPanel::pin(const std::string& path, double scale) {
  auto file = validatedFileURL(path, "path");
  if (!file) return std::unexpected(file.error());
  auto loaded = loadPicture(*file, NativeError(ErrorCode::ioError, "That image could not be opened"));
  if (!loaded) return std::unexpected(loaded.error());
  SurfacePtr picture = std::move(*loaded);
  if (!ensureStarted()) return fail(ErrorCode::displayUnavailable, "No display is available to pin the image on");

  const Size pixels = pixelSize(picture.get());
  // Converts pixels to points: at a display scale of 2, a picture 800 pixels wide counts as 400
  // points before pinSize applies the caller's `scale`. The qualified name is needed because that
  // parameter hides the function.
  const double pointsPerPixel = 1 / panels::gtk::scale();
  const Size size = panels::pinSize(Size{pixels.width * pointsPerPixel, pixels.height * pointsPerPixel}, scale);
  auto pin = std::make_unique<Pin>();
  pin->picture = std::move(picture);
  Pin* raw = pin.get();

  PanelWindow::Handlers handlers;
  handlers.draw = [raw](cairo_t* cr, Size area) {
    const Rect box{0, 0, area.width, area.height};
    cairo_save(cr);
    roundedRect(cr, box, kCorner);
    cairo_clip(cr);
    paintPicture(cr, raw->picture.get(), box, panels::PictureGravity::aspectFit);
    cairo_restore(cr);
    // Half a point in, the one-point line lies wholly inside the window instead of losing its
    // outer half at the edge.
    roundedRect(cr, panels::insetBy(box, 0.5, 0.5), kCorner);
    cairo_set_line_width(cr, 1);
    setColour(cr, white(0.18));
    cairo_stroke(cr);
  };
  handlers.press = [raw](const PanelWindow::PointerEvent& e) {
    if (e.button == 1) raw->window->beginMove(e);
  };
  handlers.key = [raw](const PanelWindow::KeyEvent& e) {
    if ((e.control() && e.characters == "w") || e.keyval == GDK_KEY_Escape) {
      pins().close(raw);
      return true;
    }
    return false;
  };
  const Point origin = pins().nextOrigin(size);
  pin->window = std::make_unique<PanelWindow>(
      PanelWindow::Options{PanelWindow::Kind::floating, 3, "Pinned screenshot", true, kCorner},
      Rect{origin.x, origin.y, size.width, size.height}, std::move(handlers));
  pin->window->show();
  pins().open.push_back(std::move(pin));
  return {};
}

NativeStatus PinnedShotPanel::unpinAll() {
  auto& state = pins();
  // Unlike Pins::close, this destroys the windows before it returns, so it must not be called from
  // a pin's own handler.
  for (auto& pin : state.open) pin->window->hide();
  state.open.clear();
  state.cascade = 0;
  return {};
}

}  // namespace kovane::native
