#pragma once

// One panel window: a GTK window the panel paints itself with Cairo, placed by the panel in global
// points. Three kinds: overlays (override-redirect, stacked above everything in their levels'
// order), floating panels (undecorated, keep-above, on every desktop, out of the task bar) and the
// desktop cover (keep-below, under ordinary windows). Without a compositor the window's clear
// pixels would show black, so each window first paints an opaque dark base and rounds its corners
// with a bounding shape instead of alpha. Main thread only.

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panels/Geometry.h"
#include "platform/panels/PanelAccessible.h"

namespace kovane::native::panels::gtk {

class PanelWindow {
 public:
  enum class Kind { overlay, floating, desktop };

  struct Options {
    Kind kind = Kind::floating;
    int level = 3;  // overlays: higher levels stay above lower ones
    std::string name;
    bool takesFocus = false;  // gets the X focus when it is clicked
    double cornerRadius = 0;
    bool resizable = false;  // edges and corners can be dragged (floating panels)
    Size minimumSize;
  };

  struct PointerEvent {
    Point position;  // in the window
    Point root;      // global
    unsigned button = 0;
    int clicks = 1;
    unsigned modifiers = 0;  // GdkModifierType bits
  };

  struct KeyEvent {
    unsigned keyval = 0;
    std::string characters;  // the key's text, empty for keys without one
    unsigned modifiers = 0;
    bool control() const { return (modifiers & GDK_CONTROL_MASK) != 0; }
    // Any of Shift, Control, Alt, Super, Caps Lock, Num Lock held.
    bool anyModifier() const;
  };

  struct Handlers {
    std::function<void(cairo_t*, Size)> draw;
    std::function<void(const PointerEvent&)> press;
    std::function<void(const PointerEvent&)> release;
    std::function<void(const PointerEvent&)> motion;
    std::function<void()> leave;
    std::function<bool(const KeyEvent&)> key;  // true: handled
    std::function<void(double dy, bool precise)> scroll;
    std::function<void(Size)> resized;
    std::function<std::optional<std::string>(Point)> tooltip;
    // The painted controls as assistive technology should see them; a control's "click" comes
    // back as a press and release at its centre.
    std::function<std::vector<AccessibleControl>()> accessible;
  };

  PanelWindow(Options options, Rect frame, Handlers handlers);
  ~PanelWindow();
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  void show();
  void hide();
  bool visible() const;

  Rect frame() const { return frame_; }
  void setFrame(const Rect& frame);
  void move(Point origin);

  void redraw();
  void redraw(const Rect& area);
  // The painted controls changed (a name, a value, a state): assistive technology is told.
  void accessibleChanged();

  // While a menu of the panel is open its tooltip stays away: hidden now and not shown again until
  // it is let back.
  void suspendTooltip(bool suspended);

  // Opacity 0...1; without a compositor windows are always opaque.
  void setOpacity(double opacity);
  void setCursor(const char* name);
  // Takes the X focus (raising the window).
  void focus();
  // Pointer and keyboard (`pointerToo` false: the keyboard alone) to this application's windows,
  // the rest to this one. An override-redirect overlay gets no focus from a window manager: this is
  // how it gets the keys. A window just shown may not be on screen yet, so the grab is tried again
  // for a second; ungrabSeat (or hiding) lets go and stops trying.
  void holdSeat(bool pointerToo = true);
  void ungrabSeat();
  // Input passes through to whatever lies beneath.
  void passInputThrough();
  // Only the region is shown (and takes input); none shows the whole window.
  void setShape(const cairo_region_t* region);
  // Rounds each corner on its own (top-left, top-right, bottom-right, bottom-left).
  void setCornerRadii(const std::array<double, 4>& radii);
  // Starts a move or a resize of the window by the pointer, as a window manager would.
  void beginMove(const PointerEvent& event);

  std::uint32_t xid() const;
  GtkWidget* widget() const { return window_; }
  bool composited() const { return composited_; }

 private:
  static gboolean onDraw(GtkWidget*, cairo_t*, gpointer);
  static gboolean onButton(GtkWidget*, GdkEventButton*, gpointer);
  static gboolean onMotion(GtkWidget*, GdkEventMotion*, gpointer);
  static gboolean onLeave(GtkWidget*, GdkEventCrossing*, gpointer);
  static gboolean onKey(GtkWidget*, GdkEventKey*, gpointer);
  static gboolean onScroll(GtkWidget*, GdkEventScroll*, gpointer);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
  static gboolean onTooltip(GtkWidget*, gint, gint, gboolean, GtkTooltip*, gpointer);
  static gboolean retrySeat(gpointer);
  bool grabSeat();

  void applyCornerShape();
  void clickAt(Point p);
  std::optional<GdkWindowEdge> resizeEdge(Point p) const;

  Options options_;
  std::array<double, 4> radii_{};
  Rect frame_;
  Handlers handlers_;
  AccessibleHooks accessibleHooks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GtkWidget* window_ = nullptr;
  GtkWidget* tooltipLabel_ = nullptr;
  bool composited_ = false;
  bool grabbed_ = false;
  bool grabPointerToo_ = true;
  guint seatRetry_ = 0;
  std::uint32_t lastEventTime_ = GDK_CURRENT_TIME;
  std::uint64_t shownOrder_ = 0;
};

// Puts the shown overlays back in their levels' order (after anything was mapped above them).
void restackOverlays();

}  // namespace kovane::native::panels::gtk
