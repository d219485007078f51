// The drawing layer over a recorded display: presses and drags become strokes kept where the
// recording's effects read them, shown on screen, with a small toolbar of colours, undo, clear and
// Done. It never closes itself: Escape and Done ask the host to end drawing ("toggle_drawing"),
// and the capture engine switches it off; should no answer come within 2 s, it hides itself.
//
// With a compositor the layer is one clear window. Without one, an input-only window over the area
// takes every press, and a second window shaped to the strokes (taking no input) shows them.
// Main thread only, but for setActive.
#include <memory>
#include <optional>

#include "bridge/EventEmitter.h"
#include "bridge/MainThread.h"
#include "panels/DrawingRules.h"
#include "panels/OverlayPanels.h"
#include "panels/PanelLabels.h"
#include "panels/PanelPlacement.h"
#include "platform/panels/ActiveWindow.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"
#include "platform/panels/Strokes.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::contains;
using panels::midX;
using panels::midY;
using panels::Point;
using panels::Size;

// The toolbar sits one level above the canvas, so the two remain distinct when the overlays are
// restacked.
constexpr int kCanvasLevel = 1000;
constexpr int kToolbarLevel = 1001;
// 1000 / 33 gives about 30 repaints a second.
constexpr guint kRedrawMs = 33;
constexpr guint kNoAnswerMs = 2000;

enum class ToolbarItem { swatch, undo, clear, done };

// One clickable place in the toolbar. The frame is in the toolbar window's own points, and colour
// is an index into kDrawingPalette that counts for swatches alone; the other items leave it at 0.
struct ToolbarSpot {
  ToolbarItem item;
  int colour = 0;
  Rect frame;
  std::string tooltip;
};

// A non-null canvas_ is what marks the layer as shown: show returns early on it, and hide and
// redrawCanvas return early without it. The window handlers and timers all hold a bare pointer to
// this object, so it must outlive them.
class DrawingLayer {
 public:
  // A second call while the layer is up changes nothing, even if it names another display. Strokes
  // kept from before are not cleared here.
  void show(std::optional<std::uint32_t> displayId) {
    if (canvas_ || !ensureStarted()) return;
    const auto all = screens();
    std::optional<panels::Screen> screen;
    // An absent or unknown id falls back to the main screen. With no screen at all the area is
    // empty and the scale 1, which keeps the divisions in traceStrokes defined.
    if (displayId) screen = panels::screenWithId(all, *displayId);
    if (!screen) screen = panels::mainScreen(all);
    area_ = screen ? screen->frame : Rect{};
    scale_ = screen ? screen->scale : 1;
    colour_ = 0;
    // Read before the layer's windows exist and take the keyboard, so that hide can hand activity
    // back to this window.
    previousWindow_ = activeWindowOfAnotherProgram();

    PanelWindow::Handlers handlers;
    handlers.draw = [this](cairo_t* cr, Size) { paintStrokes(cr); };
    // Presses and motion pass on root positions, not window ones, because the input-only window
    // feeds the same two methods.
    handlers.press = [this](const PanelWindow::PointerEvent& e) { pressed(e.button, e.root); };
    handlers.motion = [this](const PanelWindow::PointerEvent& e) { dragged(e.modifiers, e.root); };
    handlers.key = [this](const PanelWindow::KeyEvent& e) { return key(e); };
    // The area is copied into the handler. Its frame starts at 0,0 because the canvas window
    // itself begins at the area's corner.
    handlers.accessible = [size = area_] {
      return std::vector<AccessibleControl>{{ATK_ROLE_CANVAS, std::string(panels::kDrawingLayerLabel),
                                             Rect{0, 0, size.width, size.height}, true, false, false}};
    };
    canvas_ = std::make_unique<PanelWindow>(
        PanelWindow::Options{PanelWindow::Kind::overlay, kCanvasLevel, "Drawing layer", true, 0}, area_,
        std::move(handlers));
    // From here on a non-null input_ stands for "no compositor"; redrawCanvas tests it to decide
    // whether the shape needs work.
    if (!canvas_->composited()) makeInputWindow();
    canvas_->show();
    if (input_ == nullptr) {
      canvas_->setCursor("crosshair");
    } else {
      // The canvas must let input through, or a press on an existing stroke would miss the input
      // window. Strokes already kept shape the window now instead of at the first tick.
      canvas_->passInputThrough();
      updateShape();
    }
    // Override-redirect, the layer gets no focus from a window manager: it holds the keyboard
    // while it shows (and lets go as it hides), so Escape, the colour keys and undo reach it.
    canvas_->holdSeat(false);
    makeToolbar();
    restackOverlays();
    // Strokes can change without an event in these windows, as when setActive clears them from
    // another thread, so the canvas is repainted on a timer too.
    timer_ = g_timeout_add(kRedrawMs, &DrawingLayer::redrawTick, this);
  }

  // May be called when nothing is shown. The order matters: the timers go first because they point
  // at this object, then the windows, and the earlier window is activated once nothing of the
  // layer covers it.
  void hide() {
    if (!canvas_) return;
    if (timer_ != 0) g_source_remove(timer_);
    if (noAnswer_ != 0) g_source_remove(noAnswer_);
    // A source id may be removed only once, so both go back to 0, which means "no timer".
    timer_ = noAnswer_ = 0;
    toolbar_.reset();
    canvas_.reset();
    if (input_ != nullptr) gtk_widget_destroy(input_);
    input_ = nullptr;
    if (previousWindow_) activateWindow(*previousWindow_);
    previousWindow_.reset();
  }

 private:
  void makeInputWindow() {
    input_ = gtk_invisible_new();
    gtk_widget_add_events(input_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(input_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       // GDK reports a double click as further events of type GDK_2BUTTON_PRESS on
                       // top of the plain presses. Taking only the plain type begins exactly one
                       // stroke for each press.
                       if (e->type == GDK_BUTTON_PRESS) {
                         static_cast<DrawingLayer*>(self)->pressed(e->button, Point{e->x_root, e->y_root});
                       }
                       return TRUE;
                     }),
                     this);
    g_signal_connect(input_, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer self) {
                       static_cast<DrawingLayer*>(self)->dragged(e->state, Point{e->x_root, e->y_root});
                       return TRUE;
                     }),
                     this);
    gtk_widget_show(input_);
    // The calls below work on the GdkWindow, which exists only once the widget is realised.
    GdkWindow* window = gtk_widget_get_window(input_);
    gdk_window_move_resize(window, static_cast<int>(area_.x), static_cast<int>(area_.y), static_cast<int>(area_.width),
                           static_cast<int>(area_.height));
    // The new cursor's one reference is adopted and dropped at the end of this method; the GDK
    // window holds its own.
    Ref<GdkCursor> cursor =
        Ref<GdkCursor>::adopt(gdk_cursor_new_from_name(gdk_window_get_display(window), "crosshair"));
    gdk_window_set_cursor(window, cursor.get());
    gdk_window_raise(window);
  }

  // The one source of the toolbar's layout: painting, hit testing, tooltips and accessibility all
  // call it. The order is relied on: swatches come first, in palette order, for the divider, and
  // Done comes last, for the toolbar's width.
  std::vector<ToolbarSpot> spots() const {
    std::vector<ToolbarSpot> out;
    // Left margin 12, pencil symbol 16, gap 8: the first swatch starts at 36, the second at 36 +
    // 24 + 8 = 68.
    double x = 12 + 16 + 8;
    for (std::size_t i = 0; i < panels::kDrawingPalette.size(); ++i) {
      out.push_back({ToolbarItem::swatch, static_cast<int>(i), Rect{x, 14, 24, 24},
                     std::string(panels::kDrawingPalette[i].name) + "  " + std::to_string(i + 1)});
      x += 24 + 8;
    }
    // Room for the one-point divider and a further gap.
    x += 1 + 8;
    out.push_back({ToolbarItem::undo, 0, Rect{x, 14, 24, 24}, "Undo  Ctrl+Z"});
    x += 24 + 8;
    out.push_back({ToolbarItem::clear, 0, Rect{x, 14, 24, 24}, "Clear  C"});
    x += 24 + 8;
    const Size done = measureText("Done", panels::TextStyle{12, true, false, 0});
    // Centred on y = 26, the middle of the 52-point toolbar. Text 16 high gives a button 26 high
    // starting at 26 - 13 = 13.
    out.push_back({ToolbarItem::done, 0, Rect{x, 26 - (done.height + 10) / 2, done.width + 20, done.height + 10},
                   "Stop drawing  Esc"});
    return out;
  }

  void makeToolbar() {
    const auto items = spots();
    // The right edge of the last item plus the same 12-point margin as on the left.
    const Size size{panels::maxX(items.back().frame) + 12, 52};
    const Point origin = panels::drawingToolbarOrigin(size, area_, RecordingToolbarController::shared().frame());
    PanelWindow::Handlers handlers;
    handlers.draw = [this](cairo_t* cr, Size s) { paintToolbar(cr, s); };
    handlers.press = [this](const PanelWindow::PointerEvent& e) {
      if (e.button != 1) return;
      // Here the window-local position is compared, since the spots are laid out in toolbar
      // points. The first match ends the search.
      for (const auto& spot : spots()) {
        if (!contains(spot.frame, e.position)) continue;
        switch (spot.item) {
          case ToolbarItem::swatch: colour_ = spot.colour; break;
          case ToolbarItem::undo: undoStroke(); break;
          case ToolbarItem::clear: clearStrokes(); break;
          case ToolbarItem::done: askToFinish(); break;
        }
        // Only the toolbar is repainted here; the effect of undo or clear shows on the canvas with
        // the next tick, at most about 33 ms later.
        toolbar_->redraw();
        return;
      }
    };
    handlers.tooltip = [this](Point p) -> std::optional<std::string> {
      for (const auto& spot : spots()) {
        if (contains(spot.frame, p)) return spot.tooltip;
      }
      return std::nullopt;
    };
    // The names leave out the shortcuts that the tooltips carry, and the selected swatch is worked
    // out anew at each call.
    handlers.accessible = [this] {
      std::vector<AccessibleControl> out;
      for (const auto& spot : spots()) {
        switch (spot.item) {
          case ToolbarItem::swatch:
            out.push_back({ATK_ROLE_RADIO_BUTTON,
                           std::string(panels::kDrawingPalette[static_cast<std::size_t>(spot.colour)].name), spot.frame,
                           true, spot.colour == colour_});
            break;
          case ToolbarItem::undo: out.push_back({ATK_ROLE_PUSH_BUTTON, "Undo last stroke", spot.frame}); break;
          case ToolbarItem::clear: out.push_back({ATK_ROLE_PUSH_BUTTON, "Clear drawing", spot.frame}); break;
          case ToolbarItem::done: out.push_back({ATK_ROLE_PUSH_BUTTON, "Done", spot.frame}); break;
        }
      }
      return out;
    };
    toolbar_ = std::make_unique<PanelWindow>(
        PanelWindow::Options{PanelWindow::Kind::overlay, kToolbarLevel, "Drawing tools", false, 14},
        Rect{origin.x, origin.y, size.width, size.height}, std::move(handlers));
    toolbar_->show();
  }

  // Global points to the root pixels the strokes are kept in.
  Point pixels(Point global) const { return Point{global.x * scale_, global.y * scale_}; }

  // Colour and width are handed over when the stroke begins, so choosing another colour affects
  // later strokes only. At scale 2 a press at (100, 50) is kept as (200, 100). The dot appears
  // with the next tick, as nothing is redrawn here.
  void pressed(unsigned button, Point root) {
    if (button != 1) return;
    beginStroke(pixels(root), panels::kDrawingPalette[static_cast<std::size_t>(colour_)], panels::kStrokeWidth);
  }

  void dragged(unsigned state, Point root) {
    // Motion also arrives while the pointer merely hovers; only movement with the left button held
    // extends the stroke.
    if ((state & GDK_BUTTON1_MASK) == 0) return;
    addStrokePoint(pixels(root));
    redrawCanvas();
  }

  // Returns whether the key was used. A key that means nothing to the layer returns false at once,
  // without a repaint.
  bool key(const PanelWindow::KeyEvent& e) {
    const auto k = panels::drawingKey(e.characters, e.control(), e.keyval == GDK_KEY_Escape);
    switch (k.action) {
      case panels::DrawingKeyAction::undo: undoStroke(); break;
      case panels::DrawingKeyAction::clear: clearStrokes(); break;
      case panels::DrawingKeyAction::pickColour:
        colour_ = k.colourIndex;
        // The keys belong to the canvas, which is shown before the toolbar is made, hence the
        // check.
        if (toolbar_) toolbar_->redraw();
        break;
      case panels::DrawingKeyAction::finish: askToFinish(); break;
      case panels::DrawingKeyAction::passOn: return false;
    }
    redrawCanvas();
    return true;
  }

  // Asks the host to end drawing; without an answer the layer does not stay in the user's way.
  void askToFinish() {
    EventEmitter::shared().emit(CapturePanelActionEvent{CapturePanelAction::toggleDrawing});
    // Asking again sends the event again but leaves the running timer alone, so the 2 s count from
    // the first request.
    if (noAnswer_ != 0) return;
    noAnswer_ = g_timeout_add(
        kNoAnswerMs,
        +[](gpointer self) {
          auto* layer = static_cast<DrawingLayer*>(self);
          // Cleared before hide, which would otherwise remove the source that is running right
          // now; the return value removes it instead.
          layer->noAnswer_ = 0;
          // The same clearing that setActive(false) does, so no strokes outlast the layer when the
          // host stays silent.
          clearStrokes();
          layer->hide();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  static gboolean redrawTick(gpointer data) {
    static_cast<DrawingLayer*>(data)->redrawCanvas();
    return G_SOURCE_CONTINUE;
  }

  void redrawCanvas() {
    if (!canvas_) return;
    // The shape has to follow the strokes before the repaint, or a new segment would lie outside
    // the window's shape and stay unseen.
    if (input_ != nullptr) updateShape();
    canvas_->redraw();
  }

  // Shared by the screen painting and the shape mask, so both cover the same outline. The mask
  // passes false and keeps Cairo's default opaque black source, since only coverage counts there.
  void traceStrokes(cairo_t* cr, bool colour) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& stroke : strokes()) {
      if (stroke.points.empty()) continue;
      cairo_new_path(cr);
      // Undoes pixels() and then moves to the window's origin: at scale 2 with the area at x =
      // 1920, a kept x of 4000 becomes 2000 - 1920 = 80.
      const auto local = [&](Point p) { return Point{p.x / scale_ - area_.x, p.y / scale_ - area_.y}; };
      const Point first = local(stroke.points.front());
      cairo_move_to(cr, first.x, first.y);
      for (const auto& p : stroke.points) {
        const Point at = local(p);
        cairo_line_to(cr, at.x, at.y);
      }
      // A click without a drag shows as a round dot as wide as the stroke.
      if (stroke.points.size() == 1) cairo_line_to(cr, first.x + 0.1, first.y);
      // Used without dividing by scale_: unlike the points, the width was passed to beginStroke
      // unscaled.
      cairo_set_line_width(cr, stroke.width);
      if (colour) setColour(cr, Colour{stroke.colour.red, stroke.colour.green, stroke.colour.blue, 1});
      cairo_stroke(cr);
    }
  }

  void paintStrokes(cairo_t* cr) { traceStrokes(cr, true); }

  // Without a compositor the window shows only where the strokes are.
  void updateShape() {
    // Fractions are cut off, and an empty area still yields a mask of one pixel.
    const int width = std::max(1, static_cast<int>(area_.width));
    const int height = std::max(1, static_cast<int>(area_.height));
    // One bit per pixel: each is either in the shape or out of it, so the edges are not smoothed.
    SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A1, width, height));
    CairoPtr cr(cairo_create(mask.get()));
    traceStrokes(cr.get(), false);
    RegionPtr region(gdk_cairo_region_create_from_surface(mask.get()));
    canvas_->setShape(region.get());
  }

  void paintToolbar(cairo_t* cr, Size size) {
    roundedRect(cr, Rect{0, 0, size.width, size.height}, 14);
    setColour(cr, Colour{0.13, 0.13, 0.14, 0.92});
    cairo_fill(cr);
    drawSymbol(cr, "pencil.tip", Point{12 + 8, 26}, 16, white(0.7));
    for (const auto& spot : spots()) {
      const Point c{midX(spot.frame), midY(spot.frame)};
      switch (spot.item) {
        case ToolbarItem::swatch: {
          const auto& p = panels::kDrawingPalette[static_cast<std::size_t>(spot.colour)];
          cairo_arc(cr, c.x, c.y, 10, 0, 2 * 3.14159265358979);
          setColour(cr, Colour{p.red, p.green, p.blue, 1});
          cairo_fill(cr);
          if (spot.colour == colour_) {
            // A ring 2.5 wide on radius 8.75 covers 7.5 to 10, so its outer edge meets the
            // swatch's own edge and the swatch does not grow.
            cairo_arc(cr, c.x, c.y, 10 - 1.25, 0, 2 * 3.14159265358979);
            cairo_set_line_width(cr, 2.5);
            setColour(cr, white(1));
            cairo_stroke(cr);
          }
          break;
        }
        case ToolbarItem::undo: drawSymbol(cr, "arrow.uturn.backward", c, 15, white(1)); break;
        case ToolbarItem::clear: drawSymbol(cr, "trash", c, 15, white(1)); break;
        case ToolbarItem::done:
          roundedRect(cr, spot.frame, spot.frame.height / 2);
          setColour(cr, Colour{0, 0.44, 0.67, 1});
          cairo_fill(cr);
          drawTextCentred(cr, "Done", panels::TextStyle{12, true, false, 0}, spot.frame, white(1));
          break;
      }
    }
    // Four points right of the last swatch, found by its index because the swatches come first.
    // The line runs from y = 15 to 37, centred on 26 like the items.
    const double divider = spots()[panels::kDrawingPalette.size() - 1].frame.x + 24 + 4;
    cairo_rectangle(cr, divider, 26 - 11, 1, 22);
    setColour(cr, white(0.2));
    cairo_fill(cr);
  }

  // The covered display in global points, fixed while the layer is shown.
  Rect area_;
  // Root pixels per point on that display.
  double scale_ = 1;
  // Index into kDrawingPalette, back to 0 each time the layer is shown.
  int colour_ = 0;
  std::unique_ptr<PanelWindow> canvas_;
  std::unique_ptr<PanelWindow> toolbar_;
  // Null while a compositor draws the canvas with its alpha.
  GtkWidget* input_ = nullptr;
  guint timer_ = 0;
  guint noAnswer_ = 0;
  // The window to activate again on hide, if one was found.
  std::optional<std::uint32_t> previousWindow_;
};

// Made on first use and never destroyed, so the pointers held by timers and handlers stay good
// until the process ends.
DrawingLayer& layer() {
  static auto* instance = new DrawingLayer();
  return *instance;
}

}  // namespace

DrawingOverlayController& DrawingOverlayController::shared() {
  static auto* instance = new DrawingOverlayController();
  return *instance;
}

// Callable from any thread: the window work is posted to the main thread with the arguments
// copied, while clearing the strokes happens at once on the caller's thread.
void DrawingOverlayController::setActive(bool active, std::optional<std::uint32_t> displayId) {
  MainThread::post([active, displayId] {
    if (active) {
      layer().show(displayId);
    } else {
      layer().hide();
    }
  });
  // The strokes are gone before the layer is.
  if (!active) clearStrokes();
}

}  // namespace kovane::native
