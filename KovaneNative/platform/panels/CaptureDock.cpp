// The capture dock: a bar of capture buttons flush with one edge of a display. The host drives it
// with show, update and hide (each posted to the main loop and answered at once); every button
// goes to the host as "panel_action". The dock keeps its edge, place along the edge, display and
// folded state in the native user defaults. It floats above other windows and keeps no part of the
// screen for itself. Main thread only, but for the three entry points.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "bridge/EventEmitter.h"
#include "bridge/Log.h"
#include "bridge/MainThread.h"
#include "capture/CaptureService.h"
#include "panels/DockLayout.h"
#include "panels/DockModel.h"
#include "panels/DockPlacement.h"
#include "panels/OverlayPanels.h"
#include "platform/panels/DisplayWatch.h"
#include "platform/panels/Displays.h"
#include "platform/panels/DockPainting.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"
#include "platform/xdg/UserDefaults.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::CapturePanelModel;
using panels::DockClick;
using panels::DockLayout;
using panels::PanelEdge;
using panels::Point;
using panels::Size;

constexpr const char* kCollapsedKey = "capture_panel_collapsed";
constexpr const char* kEdgeKey = "capture_dock_edge";
constexpr const char* kFractionKey = "capture_dock_fraction";
constexpr const char* kDisplayKey = "capture_dock_display";
// Milliseconds between updates of the elapsed time.
constexpr guint kTickMs = 250;

// Windows sit on whole points; keeping the frame whole keeps refits from drifting.
Rect whole(const Rect& r) {
  return Rect{std::round(r.x), std::round(r.y), std::round(r.width), std::round(r.height)};
}
// Milliseconds between steps of the dot's pulse, about 30 a second.
constexpr guint kPulseMs = 33;

// Holds the dock's state and derives the rest from it: model_ is measured into layout_, and
// layout_ with scale_ gives the window's size, its painting and its hit testing. A change to the
// model therefore has to be followed by relayout and then by a new frame, in that order, because
// the frame is computed from the layout.
class CaptureDock {
 public:
  CaptureDock() : defaults_(xdg::UserDefaults::suite(std::string(kApplicationIdentifier) + ".native")) {}

  // Does nothing when the dock is already up. The saved fold and edge are read first, then the
  // host's last state is applied over them, and the layout is measured before the window exists
  // because savedFrame needs its extent.
  void show() {
    if (window_ || !ensureStarted()) return;
    model_.emplace();
    model_->collapsed = defaults_.boolValue(kCollapsedKey);
    if (auto text = defaults_.stringValue(kEdgeKey))
      model_->edge = panels::panelEdgeFromText(*text).value_or(PanelEdge::right);
    if (pending_) panels::applyState(*pending_, *model_);
    relayout();

    PanelWindow::Handlers handlers;
    handlers.draw = [this](cairo_t* cr, Size) { paint(cr); };
    handlers.press = [this](const PanelWindow::PointerEvent& e) { pressed(e); };
    handlers.release = [this](const PanelWindow::PointerEvent& e) { released(e); };
    handlers.motion = [this](const PanelWindow::PointerEvent& e) { moved(e); };
    handlers.leave = [this] { setHovered(-1); };
    handlers.tooltip = [this](Point p) -> std::optional<std::string> {
      // Window points are turned back into layout units before the hit test; an element without a
      // tooltip shows its label instead.
      if (const auto* e = layout_.hit(unscaled(p))) return e->tooltip.empty() ? e->label : e->tooltip;
      return std::nullopt;
    };
    handlers.accessible = [this] { return accessibleControls(); };
    window_ = std::make_unique<PanelWindow>(
        PanelWindow::Options{PanelWindow::Kind::floating, 3, "kovane capture capture dock", false, 0}, savedFrame(),
        std::move(handlers));
    window_->setCornerRadii(dockCorners(model_->edge));
    window_->show();
    updateTicking();
    // The callback puts the dock back at its saved place, not at its current one, and also
    // recomputes the scale for that display.
    displays_ = std::make_unique<DisplayWatch>([this] {
      if (window_ && model_) window_->setFrame(savedFrame());
    });
  }

  void update(const CapturePanelState& state) {
    // Kept even while the dock is hidden, and not cleared by hide, so the next show starts from
    // the latest state.
    pending_ = state;
    if (!model_) return;
    const bool wasCollapsed = model_->collapsed;
    panels::applyState(state, *model_);
    // The folded state is written to the defaults just when the host's state has changed it, not
    // on each update.
    if (model_->collapsed != wasCollapsed) keepCollapsed();
    updateTicking();
    relayout();
    refit();
  }

  // Removes the sources of callbacks, the display watch and the timers, before the window and
  // model they use. The pending state and the saved place survive for the next show.
  void hide() {
    displays_.reset();
    stopTimers();
    window_.reset();
    model_.reset();
    dragGrab_.reset();
    pressedIndex_ = hoveredIndex_ = -1;
  }

 private:
  // Every element a click acts on, and the recording time.
  std::vector<AccessibleControl> accessibleControls() const {
    std::vector<AccessibleControl> out;
    for (const auto& e : layout_.elements) {
      if (e.kind == panels::DockElementKind::timer) {
        out.push_back({ATK_ROLE_LABEL, e.label, scaled(e.frame)});
      } else if (e.click != DockClick::none && e.click != DockClick::drag && !e.label.empty()) {
        const bool toggle = e.kind == panels::DockElementKind::button && e.buttonKind == panels::DockButtonKind::toggle;
        // Frames are given in window points, so they carry the dock's scale.
        out.push_back({toggle ? ATK_ROLE_TOGGLE_BUTTON : ATK_ROLE_PUSH_BUTTON, e.label, scaled(e.frame), e.enabled,
                       toggle && e.on});
      }
    }
    return out;
  }

  DockLayout measureLayout(const CapturePanelModel& model) const {
    return panels::layoutDock(
        model, [](std::string_view text, const panels::TextStyle& style) { return measureText(text, style); });
  }

  // Replaces layout_, so pointers to its elements do not outlive this call; hover and press are
  // kept as indexes for that reason. Without a window it just measures.
  void relayout() {
    if (model_) layout_ = measureLayout(*model_);
    if (!window_) return;
    window_->redraw();
    window_->accessibleChanged();
  }

  // Uses scale_ as it stands, so fitTo must have run for the right display first. Length runs
  // along the edge and thickness across it.
  Size windowSize() const {
    const auto extent = panels::dockExtent(layout_, model_->edge);
    return panels::dockWindowSize(model_->edge, extent.length * scale_, extent.thickness * scale_);
  }

  // The dock is drawn smaller on a display too short for it along its edge.
  void fitTo(const Rect& visible) {
    scale_ = panels::dockScale(model_->edge, panels::dockExtent(layout_, model_->edge).length, visible);
  }
  // At a scale of 0.5, a window point at x = 60 is x = 120 in the layout.
  Point unscaled(Point p) const { return Point{p.x / scale_, p.y / scale_}; }
  Rect scaled(const Rect& r) const { return Rect{r.x * scale_, r.y * scale_, r.width * scale_, r.height * scale_}; }

  // The display the dock is on: the one holding its middle, else the main one.
  std::optional<panels::Screen> currentScreen() const {
    const auto all = screens();
    if (window_) {
      const Rect f = window_->frame();
      if (auto s = panels::screenContaining(all, Point{panels::midX(f), panels::midY(f)})) return s;
    }
    return panels::mainScreen(all);
  }

  static Rect visibleOf(const std::optional<panels::Screen>& screen) {
    // Stands in when there is no display to ask, so that placing the dock still has an area to
    // work with.
    return screen ? screen->visibleFrame : Rect{0, 0, 1440, 900};
  }

  // Computes the frame from the saved display and fraction, and sets scale_ for that display on
  // the way. A display that is no longer connected is replaced by the main one.
  Rect savedFrame() {
    const auto extent = panels::dockExtent(layout_, model_->edge);
    const auto all = screens();
    const auto id = defaults_.integerValue(kDisplayKey).value_or(0);
    auto screen = panels::screenWithId(all, static_cast<std::uint32_t>(id));
    if (!screen) screen = panels::mainScreen(all);
    const Rect visible = visibleOf(screen);
    fitTo(visible);
    return whole(panels::savedDockFrame(model_->edge, defaults_.doubleValue(kFractionKey), extent.length * scale_,
                                        extent.thickness * scale_, visible));
  }

  // Fits the dock to its present size and display while starting from where it is now. The scale
  // is set before windowSize reads it, and an unchanged frame is not set again.
  void refit() {
    if (!window_ || !model_) return;
    const Rect current = window_->frame();
    const Rect visible = visibleOf(currentScreen());
    fitTo(visible);
    const Rect next = whole(panels::refitDock(model_->edge, current, windowSize(), visible));
    if (!(next == current)) window_->setFrame(next);
    window_->setCornerRadii(dockCorners(model_->edge));
    window_->redraw();
  }

  void setCollapsed(bool collapsed) {
    if (!model_ || model_->collapsed == collapsed) return;
    model_->collapsed = collapsed;
    keepCollapsed();
    // Folding changes the set of elements, so old indexes could point at a different one.
    pressedIndex_ = hoveredIndex_ = -1;
    relayout();
    refit();
  }

  void keepCollapsed() {
    if (auto saved = defaults_.setBool(kCollapsedKey, model_->collapsed); !saved) {
      Log::ui().error("Could not keep the dock's folded state: {}", saved.error());
    }
  }

  // ---- Timers: the elapsed time four times a second while recording, and the dot's pulse.

  void updateTicking() {
    const bool active = model_ && model_->isActive();
    if (active && ticker_ == 0) {
      ticker_ = g_timeout_add(kTickMs, &CaptureDock::tick, this);
    } else if (!active) {
      // Clears both ids, so the pulse check below finds nothing left to remove.
      stopTimers();
    }
    const bool pulsing = active && !model_->isPaused() && !reduceMotion();
    if (pulsing && pulse_ == 0) {
      pulseStarted_ = std::chrono::steady_clock::now();
      pulse_ = g_timeout_add(kPulseMs, &CaptureDock::pulseStep, this);
    } else if (!pulsing && pulse_ != 0) {
      g_source_remove(pulse_);
      pulse_ = 0;
    }
  }

  void stopTimers() {
    if (ticker_ != 0) g_source_remove(ticker_);
    if (pulse_ != 0) g_source_remove(pulse_);
    ticker_ = pulse_ = 0;
  }

  static gboolean tick(gpointer data) {
    auto* self = static_cast<CaptureDock*>(data);
    if (!self->model_) return G_SOURCE_CONTINUE;
    const auto status = CaptureService::shared().status();
    self->model_->elapsed = status.state == CaptureState::idle ? 0 : status.elapsedSeconds;
    const Size before = self->layout_.size;
    self->relayout();
    // The window is refitted when the new time changes the size of the layout, for instance when
    // its text gets wider; otherwise the redraw from relayout is enough.
    if (!(self->layout_.size == before)) self->refit();
    return G_SOURCE_CONTINUE;
  }

  // The recording dot fades between full and 35 % every 0.9 s, eased in and out.
  static gboolean pulseStep(gpointer data) {
    auto* self = static_cast<CaptureDock*>(data);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - self->pulseStarted_).count();
    // The phase runs from 0 to 2 over 1.8 s and x folds it into a rise and a fall. At t = 0.45 s,
    // x and eased are 0.5 and the pulse is 0.675; at 0.9 s it is 0.35; at 1.8 s it is back at 1.
    const double phase = std::fmod(t / 0.9, 2.0);
    const double x = phase <= 1 ? phase : 2 - phase;
    const double eased = x * x * (3 - 2 * x);
    self->pulse = 1 - 0.65 * eased;
    if (self->window_) {
      for (const auto& e : self->layout_.elements) {
        // Repaints just the timer's area, which keeps a step that runs about 30 times a second
        // cheap.
        if (e.kind == panels::DockElementKind::timer) self->window_->redraw(self->scaled(e.frame));
      }
    }
    return G_SOURCE_CONTINUE;
  }

  // ---- Painting and input.

  void paint(cairo_t* cr) {
    if (!model_) return;
    DockLook look;
    look.hovered = indexed(hoveredIndex_);
    look.pressed = indexed(pressedIndex_);
    look.pulse = pulse;
    look.reduceMotion = reduceMotion();
    // Lets the painting work in layout units; hit testing applies the inverse through unscaled.
    cairo_scale(cr, scale_, scale_);
    paintDock(cr, layout_, model_->edge, look);
  }

  // Gives null for -1 and for an index past the end, which can happen when a new layout has fewer
  // elements.
  const panels::DockElement* indexed(int index) const {
    return index >= 0 && index < static_cast<int>(layout_.elements.size()) ? &layout_.elements[index] : nullptr;
  }

  int indexAt(Point p) const {
    const auto* e = layout_.hit(unscaled(p));
    // The hit element lies inside the layout's own vector, so its distance from the start is its
    // index.
    return e == nullptr ? -1 : static_cast<int>(e - layout_.elements.data());
  }

  void setHovered(int index) {
    // Motion events arrive in quick succession; without this check the dock would be repainted for
    // each of them.
    if (index == hoveredIndex_) return;
    hoveredIndex_ = index;
    const auto* e = indexed(index);
    window_->setCursor(e != nullptr && e->click == DockClick::drag ? "grab" : "default");
    window_->redraw();
  }

  void pressed(const PanelWindow::PointerEvent& e) {
    if (e.button != 1) return;
    pressedIndex_ = indexAt(e.position);
    // Kept in root coordinates because the window itself moves during a drag, which would shift
    // positions measured inside it.
    pressRoot_ = e.root;
    window_->redraw();
  }

  void moved(const PanelWindow::PointerEvent& e) {
    const auto* pressedElement = indexed(pressedIndex_);
    if (pressedElement != nullptr && pressedElement->click == DockClick::drag) {
      // A drag starts after the pointer has moved a point.
      if (dragGrab_ || std::hypot(e.root.x - pressRoot_.x, e.root.y - pressRoot_.y) >= 1) dragChanged(e.root);
      return;
    }
    // Hover stays frozen while an element is held down.
    if (pressedIndex_ < 0) setHovered(indexAt(e.position));
  }

  // Ends a drag if one is under way; otherwise it counts as a click when the pointer is still over
  // the element that was pressed.
  void released(const PanelWindow::PointerEvent& e) {
    const int index = pressedIndex_;
    pressedIndex_ = -1;
    if (dragGrab_) {
      dragEnded();
      return;
    }
    window_->redraw();
    if (index < 0 || index != indexAt(e.position)) return;
    // A copy, because folding or unfolding replaces the layout the element came from.
    const auto element = layout_.elements[static_cast<std::size_t>(index)];
    switch (element.click) {
      case DockClick::action: EventEmitter::shared().emit(CapturePanelActionEvent{element.action}); break;
      case DockClick::more: showMoreMenu(); break;
      case DockClick::fold: setCollapsed(true); break;
      case DockClick::unfold: setCollapsed(false); break;
      case DockClick::drag:
      case DockClick::none: break;
    }
  }

  // Moves the dock with the pointer and turns it when the pointer calls for another edge. The
  // display under the pointer decides the area, so the dock can cross to another one.
  void dragChanged(Point pointer) {
    const Rect frame = window_->frame();
    const bool vertical = panels::isVertical(model_->edge);
    const double length = vertical ? frame.height : frame.width;
    const double thickness = vertical ? frame.width : frame.height;
    // The distance from the dock's start to the pointer along its edge, taken once per drag: with
    // the pointer at y = 400 and the frame at y = 300 it stays 100, so the dock does not jump
    // under the pointer.
    if (!dragGrab_) dragGrab_ = vertical ? pointer.y - frame.y : pointer.x - frame.x;
    const auto all = screens();
    const auto screen = panels::screenContaining(all, pointer);
    const Rect visible = visibleOf(screen ? screen : currentScreen());
    const auto drag = panels::dragDock(pointer, *dragGrab_, length, thickness, visible);
    if (drag.edge == model_->edge) {
      window_->setFrame(whole(drag.frame));
      return;
    }
    // The dock turns: lay it out for the new edge and place it at the pointer with its new size.
    model_->edge = drag.edge;
    relayout();
    fitTo(visible);
    const Size size = windowSize();
    // The turned dock may be shorter than the old one: a grab of 500 on a dock now 420 long
    // becomes 420, which keeps the pointer within its length.
    const double g = std::min(*dragGrab_, panels::isVertical(drag.edge) ? size.height : size.width);
    const Point origin = panels::isVertical(drag.edge) ? Point{0, pointer.y - g} : Point{pointer.x - g, 0};
    window_->setFrame(whole(panels::dockTo(drag.edge, origin, size, visible)));
    window_->setCornerRadii(dockCorners(drag.edge));
  }

  void dragEnded() {
    dragGrab_.reset();
    if (!window_ || !model_) return;
    // Settles the frame first, since the saved fraction is measured from it.
    refit();
    const auto screen = currentScreen();
    const Rect visible = visibleOf(screen);
    const std::string edge(panels::panelEdgeText(model_->edge));
    auto saved = defaults_.setString(kEdgeKey, edge);
    // Each write is tried if the one before it succeeded, so the first failure is the one logged.
    if (saved) saved = defaults_.setDouble(kFractionKey, panels::dockFraction(model_->edge, window_->frame(), visible));
    if (saved && screen) saved = defaults_.setInteger(kDisplayKey, screen->displayId);
    if (!saved) Log::ui().error("Could not keep the dock's place: {}", saved.error());
  }

  void showMoreMenu() {
    GtkWidget* menu = gtk_menu_new();
    struct Item {
      const char* title;
      std::optional<CapturePanelAction> action;
    };
    // An entry without a title is a separator. One with a title but no action is handled by the
    // dock itself instead of going to the host.
    const Item items[] = {{"Screenshot a Window…", CapturePanelAction::screenshotWindow},
                          {"Record a Window…", CapturePanelAction::recordWindow},
                          {nullptr, std::nullopt},
                          {"kovane capture Settings…", CapturePanelAction::settings},
                          {"Hide Dock Until Next Launch", CapturePanelAction::close},
                          {nullptr, std::nullopt},
                          {"Move Dock to Right Edge", std::nullopt}};
    for (const auto& item : items) {
      if (item.title == nullptr) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* entry = gtk_menu_item_new_with_label(item.title);
      if (item.action) {
        // Stored one higher because missing data reads as 0; an action with the value 0 is kept as
        // 1 and stays distinct from no action.
        g_object_set_data(G_OBJECT(entry), "action", GINT_TO_POINTER(static_cast<int>(*item.action) + 1));
      }
      g_signal_connect(entry, "activate", G_CALLBACK(onMenuItem), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    // The menu frees itself once it has been closed, and gives the dock its tooltips back.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer data) {
                       auto* self = static_cast<CaptureDock*>(data);
                       if (self->window_) self->window_->suspendTooltip(false);
                       // Destruction waits for the idle loop because GTK deactivates the menu
                       // before it activates the chosen item, and destroying it here would take
                       // the item away too early.
                       g_idle_add(
                           [](gpointer widget) {
                             gtk_widget_destroy(GTK_WIDGET(widget));
                             return G_SOURCE_REMOVE;
                           },
                           shell);
                     }),
                     this);
    if (window_) window_->suspendTooltip(true);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }

  static void onMenuItem(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<CaptureDock*>(data);
    const int tagged = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "action"));
    if (tagged > 0) {
      EventEmitter::shared().emit(CapturePanelActionEvent{static_cast<CapturePanelAction>(tagged - 1)});
    } else {
      self->resetPosition();
    }
  }

  // The saved keys are removed before savedFrame reads them, so it finds no display or fraction
  // and falls back to the main display and the default place.
  void resetPosition() {
    if (!window_ || !model_) return;
    model_->edge = PanelEdge::right;
    if (auto removed = defaults_.remove({kEdgeKey, kFractionKey, kDisplayKey}); !removed) {
      Log::ui().error("Could not forget the dock's place: {}", removed.error());
    }
    relayout();
    window_->setFrame(savedFrame());
    window_->setCornerRadii(dockCorners(PanelEdge::right));
  }

  xdg::UserDefaults defaults_;
  std::optional<CapturePanelState> pending_;
  // Present from show until hide; the methods that can run outside that span check it first.
  std::optional<CapturePanelModel> model_;
  // In layout units, before scale_ is applied.
  DockLayout layout_;
  std::unique_ptr<PanelWindow> window_;
  guint ticker_ = 0;
  guint pulse_ = 0;
  std::chrono::steady_clock::time_point pulseStarted_;
  double pulse = 1;
  // Has a value just while a drag is under way, and so also serves as the flag for one.
  std::optional<double> dragGrab_;
  Point pressRoot_;
  int pressedIndex_ = -1;
  int hoveredIndex_ = -1;
  std::unique_ptr<DisplayWatch> displays_;
  double scale_ = 1;
};

// Created on first use and never destroyed, so the raw pointers given to timers and menu signals
// stay valid.
CaptureDock& dock() {
  static auto* instance = new CaptureDock();
  return *instance;
}

}  // namespace

CapturePanelController& CapturePanelController::shared() {
  static auto* instance = new CapturePanelController();
  return *instance;
}

NativeStatus CapturePanelController::show() {
  // The status is returned before the posted work has run, so it says nothing about whether the
  // dock appeared.
  MainThread::post([] { dock().show(); });
  return {};
}

NativeStatus CapturePanelController::update(const CapturePanelState& state) {
  // Captures the state by value, since the caller's reference may be gone by the time the main
  // loop runs this.
  MainThread::post([state] { dock().update(state); });
  return {};
}

NativeStatus CapturePanelController::hide() {
  MainThread::post([] { dock().hide(); });
  return {};
}

}  // namespace kovane::native
