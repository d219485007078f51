/*
 * Runs one GTK 3 top-level window per panel and turns its signals into calls on the handlers the
 * owner passed in. The constructor builds and realizes the window without showing it; show() maps
 * it, and the static on... callbacks get the panel back through their data pointer. frame_ is the
 * shared record of position and size: setFrame and move write what is asked for, onConfigure what
 * the window really got. Overlay panels also enter a process-wide list while shown, from which
 * restackOverlays rebuilds their stacking. Without a compositor, transparency is replaced by an
 * opaque base and a cut-out window shape.
 */
#include "platform/panels/PanelWindow.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {
namespace {

// The opaque base of windows drawn without a compositor: the panels' dark glass, flattened.
constexpr double kBase = 0.12;
// Width of the strip inside the window's edges where a press starts a resize instead of reaching
// the panel.
constexpr double kResizeBorder = 6;

// Counts up from 1 for the life of the process and never repeats, so of two overlays on one level
// the later shown has the larger number.
std::uint64_t nextShownOrder() {
  static std::uint64_t order = 0;
  return ++order;
}

// Holds a bare pointer, valid because hide() takes the entry out and the destructor calls hide().
// The level is copied when the panel is shown.
struct OverlayEntry {
  PanelWindow* window;
  int level;
  std::uint64_t order;
};
std::vector<OverlayEntry>& overlayEntries() {
  static std::vector<OverlayEntry> entries;
  return entries;
}

// Leaves the click count at its default; onButton raises it for a double press.
PanelWindow::PointerEvent pointerEvent(double x, double y, double rootX, double rootY, unsigned button,
                                       unsigned state) {
  PanelWindow::PointerEvent e;
  e.position = Point{x, y};
  e.root = Point{rootX, rootY};
  e.button = button;
  e.modifiers = state;
  return e;
}

}  // namespace

// Caps Lock counts as a modifier here. The state's other bits, such as held mouse buttons or the
// Mod2 bit that usually carries Num Lock, do not, so they can't make a plain key look modified.
bool PanelWindow::KeyEvent::anyModifier() const {
  constexpr unsigned kCounted = GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK |
                                GDK_HYPER_MASK | GDK_META_MASK;
  return (modifiers & kCounted) != 0;
}

PanelWindow::PanelWindow(Options options, Rect frame, Handlers handlers)
    : options_(std::move(options)), frame_(frame), handlers_(std::move(handlers)) {
  radii_.fill(options_.cornerRadius);
  ensureStarted();
  // Read once: the visual, the base colour in onDraw, setOpacity and the corner mask all follow
  // this value, so they agree for the window's whole life.
  composited_ = gtk::composited();
  // The hooks are filled before the window is made, as it is given the address of this member and
  // not a copy. The click hook captures this, so the panel has to stay where it was constructed.
  accessibleHooks_.controls = handlers_.accessible;
  accessibleHooks_.click = [this](Point p) { clickAt(p); };
  window_ =
      newAccessibleWindow(options_.kind == Kind::overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL, &accessibleHooks_);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, options_.name.c_str());
  atk_object_set_name(gtk_widget_get_accessible(window_), options_.name.c_str());
  gtk_widget_set_app_paintable(window_, TRUE);
  // The visual has to be chosen before the window is realized further down; it is what gives the
  // window an alpha channel.
  if (composited_) gtk_widget_set_visual(window_, gdk_screen_get_rgba_visual(gdk_screen_get_default()));
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_accept_focus(w, options_.takesFocus ? TRUE : FALSE);
  gtk_window_set_focus_on_map(w, FALSE);
  gtk_window_set_resizable(w, options_.resizable ? TRUE : FALSE);
  // Overlays get no such hints: they are popup windows, which the window manager doesn't manage,
  // and restackOverlays orders them instead.
  if (options_.kind == Kind::floating) {
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_stick(w);
  } else if (options_.kind == Kind::desktop) {
    gtk_window_set_keep_below(w, TRUE);
    gtk_window_stick(w);
  }
  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK |
                                     GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(onButton), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(onButton), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(onLeave), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(onKey), this);
  g_signal_connect(window_, "scroll-event", G_CALLBACK(onScroll), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  if (handlers_.tooltip) {
    // A tooltip of our own that clicks pass through: a panel's tooltip may lie over its next
    // button, and a click there must reach the button.
    GtkWidget* tip = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_style_context_add_class(gtk_widget_get_style_context(tip), GTK_STYLE_CLASS_TOOLTIP);
    gtk_window_set_type_hint(GTK_WINDOW(tip), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_widget_set_margin_start(label, 6);
    gtk_widget_set_margin_end(label, 6);
    gtk_widget_set_margin_top(label, 4);
    gtk_widget_set_margin_bottom(label, 4);
    gtk_container_add(GTK_CONTAINER(tip), label);
    gtk_widget_show(label);
    // The input shape belongs to the GdkWindow, which exists only from realize on. An empty region
    // leaves the tip visible but lets the pointer reach what lies below.
    g_signal_connect(tip, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                       RegionPtr empty(cairo_region_create());
                       gdk_window_input_shape_combine_region(gtk_widget_get_window(widget), empty.get(), 0, 0);
                     }),
                     nullptr);
    // Also serves as the sign that this panel has tooltips: suspendTooltip does nothing while it
    // is null.
    tooltipLabel_ = label;
    gtk_widget_set_tooltip_window(window_, GTK_WINDOW(tip));
    gtk_widget_set_has_tooltip(window_, TRUE);
    g_signal_connect(window_, "query-tooltip", G_CALLBACK(onTooltip), this);
  }
  if (options_.minimumSize.width > 0 || options_.minimumSize.height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(options_.minimumSize.width);
    hints.min_height = static_cast<int>(options_.minimumSize.height);
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  setFrame(frame_);
  // Realizing now gives the panel a GdkWindow before it is shown, so xid, setCursor, setShape and
  // passInputThrough work on a hidden panel. The corner shape is applied again afterwards because
  // the call inside setFrame found no window to shape.
  gtk_widget_realize(window_);
  applyCornerShape();
}

// The order matters. The flag falls first, so a clickAt still on the stack sees that the panel is
// gone; the hooks are dropped while the window still exists; hide() then ends the grab, the retry
// timer and the overlay entry, which would otherwise keep pointing here. The tip is a top-level
// window of its own, so destroying the panel's window would not destroy it.
PanelWindow::~PanelWindow() {
  *alive_ = false;
  forgetAccessibleHooks(window_);
  hide();
  if (GtkWindow* tip = gtk_widget_get_tooltip_window(window_)) gtk_widget_destroy(GTK_WIDGET(tip));
  gtk_widget_destroy(window_);
}

// Returning early when already visible keeps an overlay from being listed twice.
void PanelWindow::show() {
  if (visible()) return;
  gtk_widget_show(window_);
  // Without a window manager the position asked for before mapping is not kept by everything.
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(frame_.x)),
                  static_cast<int>(std::lround(frame_.y)));
  if (options_.kind == Kind::overlay) {
    // A fresh number at each showing puts a panel that was hidden and shown again on top of its
    // level.
    shownOrder_ = nextShownOrder();
    overlayEntries().push_back(OverlayEntry{this, options_.level, shownOrder_});
  }
  if (options_.kind == Kind::desktop) {
    gdk_window_lower(gtk_widget_get_window(window_));
  }
  // Runs for the other kinds too, so a newly shown window doesn't stay above the overlays.
  restackOverlays();
}

// Also works on a hidden panel, where it still cancels a waiting grab.
void PanelWindow::hide() {
  ungrabSeat();
  auto& entries = overlayEntries();
  entries.erase(std::remove_if(entries.begin(), entries.end(), [this](const auto& e) { return e.window == this; }),
                entries.end());
  if (visible()) gtk_widget_hide(window_);
}

// Tells whether show() has been asked for, which can be true before the window is really on
// screen.
bool PanelWindow::visible() const {
  return gtk_widget_get_visible(window_) != FALSE;
}

// frame_ keeps the fractions while GTK gets rounded whole pixels, at least 1 each way: a width of
// 0.3 rounds to 0 and becomes 1. The size request is a lower limit, so a resizable window requests
// only its minimum size, or the user could not shrink it below the frame set here.
void PanelWindow::setFrame(const Rect& frame) {
  frame_ = frame;
  const int width = std::max(1, static_cast<int>(std::lround(frame.width)));
  const int height = std::max(1, static_cast<int>(std::lround(frame.height)));
  GtkWindow* w = GTK_WINDOW(window_);
  // An empty window asks for 200 x 200 unless told its size.
  gtk_widget_set_size_request(window_, options_.resizable ? static_cast<int>(options_.minimumSize.width) : width,
                              options_.resizable ? static_cast<int>(options_.minimumSize.height) : height);
  gtk_window_set_default_size(w, width, height);
  gtk_window_resize(w, width, height);
  gtk_window_move(w, static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)));
  applyCornerShape();
}

// The size stays, so the corner mask still fits and isn't rebuilt.
void PanelWindow::move(Point origin) {
  frame_.x = origin.x;
  frame_.y = origin.y;
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(origin.x)),
                  static_cast<int>(std::lround(origin.y)));
}

void PanelWindow::redraw() {
  gtk_widget_queue_draw(window_);
}

// Rounds outwards so that partly covered pixels are repainted: an area from 10.4 to 15.6 becomes x
// 10 and width 6, reaching 16.
void PanelWindow::redraw(const Rect& area) {
  const int x = static_cast<int>(std::floor(area.x));
  const int y = static_cast<int>(std::floor(area.y));
  gtk_widget_queue_draw_area(window_, x, y, static_cast<int>(std::ceil(maxX(area))) - x,
                             static_cast<int>(std::ceil(maxY(area))) - y);
}

void PanelWindow::accessibleChanged() {
  refreshAccessible(window_);
}

// Turning the tooltip off stops new queries, but a tip already on screen has to be hidden as well.
void PanelWindow::suspendTooltip(bool suspended) {
  if (tooltipLabel_ == nullptr) return;
  gtk_widget_set_has_tooltip(window_, suspended ? FALSE : TRUE);
  if (GtkWindow* tip = gtk_widget_get_tooltip_window(window_); tip != nullptr && suspended) {
    gtk_widget_hide(GTK_WIDGET(tip));
  }
}

// Clamped to 0 to 1, so 1.4 becomes 1; without a compositor the call has no effect.
void PanelWindow::setOpacity(double opacity) {
  if (composited_) gtk_widget_set_opacity(window_, std::min(1.0, std::max(0.0, opacity)));
}

void PanelWindow::setCursor(const char* name) {
  GdkWindow* window = gtk_widget_get_window(window_);
  if (window == nullptr) return;
  Ref<GdkCursor> cursor = Ref<GdkCursor>::adopt(gdk_cursor_new_from_name(gdk_window_get_display(window), name));
  gdk_window_set_cursor(window, cursor.get());
}

// The X server ignores a focus request older than the last focus change, so the time of the latest
// button, motion or key event goes along. onButton stores that time before it calls here.
void PanelWindow::focus() {
  gtk_window_present_with_time(GTK_WINDOW(window_), lastEventTime_);
  if (GdkWindow* window = gtk_widget_get_window(window_)) gdk_window_focus(window, lastEventTime_);
}

// Fails while the window isn't viewable yet or another client holds a grab; holdSeat then retries.
// The TRUE lets events over this program's other windows go to those windows as usual.
bool PanelWindow::grabSeat() {
  GdkWindow* window = gtk_widget_get_window(window_);
  GdkDisplay* display = gdk_display_get_default();
  if (window == nullptr || display == nullptr) return false;
  const auto status = gdk_seat_grab(gdk_display_get_default_seat(display), window,
                                    grabPointerToo_ ? GDK_SEAT_CAPABILITY_ALL : GDK_SEAT_CAPABILITY_KEYBOARD, TRUE,
                                    nullptr, nullptr, nullptr, nullptr);
  grabbed_ = status == GDK_GRAB_SUCCESS;
  return grabbed_;
}

// Letting go first also removes a pending retry, so there is at most one timer. The pointer choice
// is stored before the first attempt because grabSeat, and each retry 20 ms apart, reads it from
// the member.
void PanelWindow::holdSeat(bool pointerToo) {
  ungrabSeat();
  grabPointerToo_ = pointerToo;
  if (grabSeat()) return;
  seatRetry_ = g_timeout_add(20, &PanelWindow::retrySeat, this);
}

// Keeps asking for as long as the panel shows: on a busy machine it can be on screen a while after
// show() returns, and another program's grab ends whenever that program lets go.
gboolean PanelWindow::retrySeat(gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  if (self->grabSeat()) {
    // GLib drops the source when this returns G_SOURCE_REMOVE; with the id left set, ungrabSeat
    // would try to remove a source that no longer exists.
    self->seatRetry_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// The timer goes before the test of grabbed_, since a panel still waiting for its grab has a timer
// and no grab. The seat is released only if this panel took it.
void PanelWindow::ungrabSeat() {
  if (seatRetry_ != 0) g_source_remove(seatRetry_);
  seatRetry_ = 0;
  if (!grabbed_) return;
  grabbed_ = false;
  if (GdkDisplay* display = gdk_display_get_default()) gdk_seat_ungrab(gdk_display_get_default_seat(display));
}

void PanelWindow::passInputThrough() {
  GdkWindow* window = gtk_widget_get_window(window_);
  if (window == nullptr) return;
  RegionPtr empty(cairo_region_create());
  gdk_window_input_shape_combine_region(window, empty.get(), 0, 0);
}

// The region is in window coordinates, and null removes the shape. It shares the one window shape
// with applyCornerShape, so where that cuts corners, a later resize replaces what was set here.
void PanelWindow::setShape(const cairo_region_t* region) {
  GdkWindow* window = gtk_widget_get_window(window_);
  if (window != nullptr) gdk_window_shape_combine_region(window, region, 0, 0);
}

// Hands the drag to the window manager; the new positions come back through onConfigure.
void PanelWindow::beginMove(const PointerEvent& event) {
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(event.button),
                             static_cast<gint>(std::lround(event.root.x)), static_cast<gint>(std::lround(event.root.y)),
                             lastEventTime_);
}

// A click asked for by assistive technology, as the pointer would make it; the press may close
// the panel, and then there is no release.
void PanelWindow::clickAt(Point p) {
  PointerEvent e;
  e.position = p;
  // Root coordinates are rebuilt from the frame: a window at 100, 50 clicked at 10, 5 gives 110,
  // 55.
  e.root = Point{frame_.x + p.x, frame_.y + p.y};
  e.button = 1;
  // A local copy of the shared flag outlives the panel, so it can be read after a press that
  // destroyed it. It must be tested before handlers_, which is a member and would be gone.
  const auto alive = alive_;
  if (handlers_.press) handlers_.press(e);
  if (*alive && handlers_.release) handlers_.release(e);
}

std::uint32_t PanelWindow::xid() const {
  GdkWindow* window = gtk_widget_get_window(window_);
  return window != nullptr ? static_cast<std::uint32_t>(gdk_x11_window_get_xid(window)) : 0;
}

void PanelWindow::setCornerRadii(const std::array<double, 4>& radii) {
  radii_ = radii;
  applyCornerShape();
}

// With a compositor the corners are simply painted transparent. Without one the window itself is
// cut to the rounded outline, at the same rounded size setFrame asks for, so this has to run again
// whenever size or radii change.
void PanelWindow::applyCornerShape() {
  if (composited_ || (radii_[0] <= 0 && radii_[1] <= 0 && radii_[2] <= 0 && radii_[3] <= 0)) return;
  GdkWindow* window = gtk_widget_get_window(window_);
  if (window == nullptr) return;
  const int width = std::max(1, static_cast<int>(std::lround(frame_.width)));
  const int height = std::max(1, static_cast<int>(std::lround(frame_.height)));
  // One bit per pixel is enough, as a shaped window has no half-transparent edge. The new surface
  // starts cleared, so only the filled outline ends up in the region.
  SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A1, width, height));
  CairoPtr cr(cairo_create(mask.get()));
  roundedRect(cr.get(), Rect{0, 0, static_cast<double>(width), static_cast<double>(height)}, radii_[0], radii_[1],
              radii_[2], radii_[3]);
  cairo_fill(cr.get());
  RegionPtr region(gdk_cairo_region_create_from_surface(mask.get()));
  gdk_window_shape_combine_region(window, region.get(), 0, 0);
}

// Corners are tested before sides, because in a corner two flags hold at once. In a 200 x 100
// window the point 3, 97 is both left and bottom (97 >= 94) and gives south-west, while 3, 50
// gives west. On the right, 194 is the first pixel that counts.
std::optional<GdkWindowEdge> PanelWindow::resizeEdge(Point p) const {
  const bool left = p.x < kResizeBorder;
  const bool right = p.x >= frame_.width - kResizeBorder;
  const bool top = p.y < kResizeBorder;
  const bool bottom = p.y >= frame_.height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

gboolean PanelWindow::onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  cairo_save(cr);
  // SOURCE replaces the old pixels; with the default operator a fully transparent paint would
  // change nothing. The save and restore around it give the draw handler the usual blending back.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (self->composited_) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  } else {
    cairo_set_source_rgb(cr, kBase, kBase, kBase);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  if (self->handlers_.draw) {
    self->handlers_.draw(cr, Size{static_cast<double>(gtk_widget_get_allocated_width(widget)),
                                  static_cast<double>(gtk_widget_get_allocated_height(widget))});
  }
  // Child widgets, if any, draw over the panel.
  return FALSE;
}

gboolean PanelWindow::onButton(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  self->lastEventTime_ = event->time;
  auto e = pointerEvent(event->x, event->y, event->x_root, event->y_root, event->button, event->state);
  if (event->type == GDK_BUTTON_RELEASE) {
    if (self->handlers_.release) self->handlers_.release(e);
    return TRUE;
  }
  // The second press of a double click comes as a press and then once more as a double press.
  if (event->type == GDK_3BUTTON_PRESS) return TRUE;
  // A double click thus reaches the press handler three times, the last with clicks set to 2. It
  // skips the edge test and the focus request, which the plain press just before has been through.
  if (event->type == GDK_2BUTTON_PRESS) {
    e.clicks = 2;
    if (self->handlers_.press) self->handlers_.press(e);
    return TRUE;
  }
  // A press that starts a resize is kept from the panel and doesn't take focus.
  if (self->options_.resizable && event->button == 1) {
    if (const auto edge = self->resizeEdge(e.position)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(self->window_), *edge, 1, static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
  }
  // Focus comes before the handler because the press may close the panel; nothing touches self
  // after it.
  if (self->options_.takesFocus) self->focus();
  if (self->handlers_.press) self->handlers_.press(e);
  return TRUE;
}

gboolean PanelWindow::onMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  self->lastEventTime_ = event->time;
  if (self->handlers_.motion) {
    self->handlers_.motion(pointerEvent(event->x, event->y, event->x_root, event->y_root, 0, event->state));
  }
  return TRUE;
}

gboolean PanelWindow::onLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  // Crossings into a child window of our own are not leaving.
  if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  if (self->handlers_.leave) self->handlers_.leave();
  return FALSE;
}

gboolean PanelWindow::onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  self->lastEventTime_ = event->time;
  if (!self->handlers_.key) return FALSE;
  KeyEvent e;
  e.keyval = event->keyval;
  e.modifiers = event->state;
  if (const gunichar c = gdk_keyval_to_unicode(event->keyval); c != 0) {
    // g_unichar_to_utf8 writes up to 6 bytes and no terminator, so the zeroed buffer supplies the
    // end of the string. Keys without a character, such as the arrows, leave characters as it was.
    char text[8] = {};
    g_unichar_to_utf8(c, text);
    e.characters = text;
  }
  return self->handlers_.key(e) ? TRUE : FALSE;
}

// The second argument tells whole wheel steps (false, -1 up or 1 down) from smooth scrolling
// (true, the vertical delta as it comes). Sideways steps are swallowed without a call.
gboolean PanelWindow::onScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  if (!self->handlers_.scroll) return FALSE;
  switch (event->direction) {
    case GDK_SCROLL_UP: self->handlers_.scroll(-1, false); break;
    case GDK_SCROLL_DOWN: self->handlers_.scroll(1, false); break;
    case GDK_SCROLL_SMOOTH: self->handlers_.scroll(event->delta_y, true); break;
    default: break;
  }
  return TRUE;
}

gboolean PanelWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  // Compared with the rounded frame, so the answer to our own setFrame isn't taken for a resize:
  // 200.4 was asked for as 200 and matches. The test must come before frame_ is overwritten, and
  // the handler after it, so that it finds the new size in place.
  const bool resized =
      event->width != std::lround(self->frame_.width) || event->height != std::lround(self->frame_.height);
  self->frame_ = Rect{static_cast<double>(event->x), static_cast<double>(event->y), static_cast<double>(event->width),
                      static_cast<double>(event->height)};
  if (resized) {
    self->applyCornerShape();
    if (self->handlers_.resized) self->handlers_.resized(Size{self->frame_.width, self->frame_.height});
  }
  return FALSE;
}

// Connected only when a tooltip handler was given, hence no test for one. Returning FALSE shows no
// tip at this point.
gboolean PanelWindow::onTooltip(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer data) {
  auto* self = static_cast<PanelWindow*>(data);
  const auto text = self->handlers_.tooltip(Point{static_cast<double>(x), static_cast<double>(y)});
  (void)tooltip;
  if (!text || text->empty()) return FALSE;
  gtk_label_set_text(GTK_LABEL(self->tooltipLabel_), text->c_str());
  return TRUE;
}

// Sorts a copy, then raises from the bottom up, so the last one raised ends on top. Level decides
// first and showing order second: (level 2, order 1), (1, 3), (1, 2) are raised as (1, 2), (1, 3),
// (2, 1).
void restackOverlays() {
  auto entries = overlayEntries();
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.level != b.level ? a.level < b.level : a.order < b.order;
  });
  for (const auto& entry : entries) {
    if (GdkWindow* window = gtk_widget_get_window(entry.window->widget())) gdk_window_raise(window);
  }
}

}  // namespace kovane::native::panels::gtk
