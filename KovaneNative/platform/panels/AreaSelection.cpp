// The area selection: every display covered by an overlay on which the user draws, moves and
// resizes a rectangle, with a control panel on the active display; the bridge call waits until it
// is confirmed (as a capture or a copy to the clipboard) or cancelled. For a screenshot the
// displays are frozen first, so the user selects over what the screenshot will show.
//
// The overlays hold the pointer and the keyboard (each overlay gets its own display's pointer
// events). Only the boxes that change are painted again, so a drag follows the pointer on large
// displays. Main thread only, but for select().
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/BlockingHelpers.h"
#include "bridge/Log.h"
#include "panels/AreaGeometry.h"
#include "panels/OverlayPanels.h"
#include "panels/PanelLabels.h"
#include "panels/PixelLoupe.h"
#include "platform/panels/ActiveWindow.h"
#include "platform/panels/DisplayWatch.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/Frozen.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"
#include "platform/panels/Pictures.h"
#include "platform/panels/ScreenOverlays.h"
#include "platform/panels/SelectionControls.h"
#include "platform/panels/SelectionPainting.h"
#include "platform/panels/Shutdown.h"
#include "platform/x11/Grabber.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::maxX;
using panels::maxY;
using panels::midX;
using panels::midY;
using panels::minX;
using panels::minY;
using panels::Point;
using panels::SelectionHandle;
using panels::Size;
using Completion = std::function<void(NativeResult<SelectAreaResult>)>;

constexpr const char* kCancelled = "Area selection was cancelled";
constexpr int kOverlayLevel = 26;
constexpr double kHandleTolerance = 8;
// A selection with a side below this, in the overlay's own units, is dropped on release and
// refused by confirm(): 40 by 15 goes, 16 by 16 stays.
constexpr double kSmallest = 16;

enum class DragKind { none, create, move, resize };

// What a drag needs depends on its kind. Create and move work out the rectangle afresh from where
// the press happened, so passing an edge and coming back loses nothing; resize stores only the
// handle and adjusts the selection as it stands at each motion.
struct Drag {
  DragKind kind = DragKind::none;
  Point anchor;  // create
  Point press;   // move
  Rect atPress;  // move
  SelectionHandle handle = SelectionHandle::topLeft;
};

// One display's overlay and what is drawn on it. Selection, pointer and drag positions are
// measured from the overlay's own top-left corner, so a root position needs the screen frame's
// origin taken off first.
struct View {
  panels::Screen screen;
  Still still;  // painted under the dimming: the frozen picture, or a grab without a compositor
  SurfacePtr stillSurface;
  Still loupe;  // the frozen picture when the loupe is on
  std::optional<Rect> selection;
  std::optional<Point> pointer;
  Drag drag;
  const char* cursor = "crosshair";
  std::unique_ptr<PanelWindow> window;

  Rect bounds() const { return Rect{0, 0, screen.frame.width, screen.frame.height}; }
};

// Runs one selection from present() to finish(). Pointer events go through pressed(), moved() and
// released(), which alter the rectangle through changeSelection() and then bring the panel up to
// date; confirm() and selectWholeDisplay() end in deliver(), while cancelling goes straight to
// finish(). The object must be held by a shared_ptr before present() is called, since that takes
// weak and shared pointers to itself. A callback that holds a weak pointer does nothing once the
// object has gone.
class AreaSelection : public std::enable_shared_from_this<AreaSelection> {
 public:
  AreaSelection(AspectRatioOption aspect, SelectionPurpose purpose, FrozenScreens frozen, bool magnifier,
                Completion completion)
      : aspect_(aspect),
        purpose_(purpose),
        frozen_(std::move(frozen)),
        magnifier_(magnifier),
        answer_(std::make_shared<OnceAnswer<SelectAreaResult>>(std::move(completion))) {}

  // Set by present() and emptied by finish(), so it both keeps the running selection alive and
  // tells start() that one is under way.
  static std::shared_ptr<AreaSelection>& current() {
    static std::shared_ptr<AreaSelection> running;
    return running;
  }

  // The order of the steps matters: pictures are taken while no overlay is on screen, the window
  // to return to is read before the overlays are shown, and the panel is made after the overlays
  // it is placed over.
  void present() {
    const bool still = !composited();
    for (const auto& screen : screens()) {
      auto view = std::make_unique<View>();
      view->screen = screen;
      if (auto found = frozen_.find(screen.displayId); found != frozen_.end()) {
        view->still = stillOf(found->second);
        // The loupe reads only a frozen picture; a grab that merely stands in for the live screen
        // sets no loupe, so the magnifier has no effect there.
        if (magnifier_) view->loupe = view->still;
      }
      if (!view->still && still) {
        // Without a compositor the overlay cannot be see-through: one picture of the display,
        // taken before anything is shown, stands in for it.
        if (auto grab = x11::grabMonitor(screen.displayId, false)) {
          view->still = std::make_shared<const image::BgraImage>(std::move(*grab));
        }
      }
      view->stillSurface = surfaceOf(view->still);
      views_.push_back(std::move(view));
    }
    if (views_.empty()) {
      answer_->give(fail(ErrorCode::displayUnavailable, "No displays are available for area selection"));
      return;
    }
    for (std::size_t i = 0; i < views_.size(); ++i) makeWindow(i);
    current() = shared_from_this();
    previousWindow_ = activeWindowOfAnotherProgram();

    const Point pointer = panels::gtk::pointer();
    std::size_t key = 0;
    for (std::size_t i = 0; i < views_.size(); ++i) {
      if (panels::contains(views_[i]->screen.frame, pointer)) {
        key = i;
        break;
      }
    }
    for (auto& view : views_) view->window->show();

    // The panel belongs to this object, so strong pointers in its actions would form a cycle that
    // keeps both alive.
    std::weak_ptr<AreaSelection> weak = weak_from_this();
    SelectionControls::Actions actions;
    actions.cancel = [weak] { withSelection(weak, [](auto& s) { s.finish(fail(ErrorCode::cancelled, kCancelled)); }); };
    actions.fullScreen = [weak] { withSelection(weak, [](auto& s) { s.selectWholeDisplay(); }); };
    actions.confirm = [weak] { withSelection(weak, [](auto& s) { s.confirm(AreaAction::capture); }); };
    actions.clipboard = [weak] { withSelection(weak, [](auto& s) { s.confirm(AreaAction::clipboard); }); };
    actions.aspect = [weak](AspectRatioOption o) { withSelection(weak, [o](auto& s) { s.setAspect(o); }); };
    actions.size = [weak](auto w, auto h) { withSelection(weak, [w, h](auto& s) { s.applySize(w, h); }); };
    actions.pointerMoved = [weak](const PanelWindow::PointerEvent& e) {
      withSelection(weak, [&](auto& s) { s.moved(std::nullopt, e); });
    };
    actions.pointerReleased = [weak](const PanelWindow::PointerEvent& e) {
      withSelection(weak, [&](auto& s) { s.released(std::nullopt, e); });
    };
    controls_ = std::make_unique<SelectionControls>(aspect_, purpose_, std::move(actions));
    positionControls(key);
    controls_->show();
    grabKeyboardFor(key);
    for (auto& view : views_) view->window->setCursor("crosshair");

    // The views keep copies of the display frames and scales made at the start, so a changed
    // layout ends the selection instead of leaving overlays that no longer match.
    displays_ = std::make_unique<DisplayWatch>([weak] {
      withSelection(weak, [](auto& s) {
        s.finish(fail(ErrorCode::displayUnavailable, "The display configuration changed during area selection"));
      });
    });
    exitToken_ = answerAtExit(answer_, kCancelled);
    Log::ui().info("Area selection presented on {} display(s)", views_.size());
  }

 private:
  template <class F>
  static void withSelection(const std::weak_ptr<AreaSelection>& weak, F f) {
    // The locked pointer lasts for the whole call, so a handler that ends the selection cannot
    // have the object destroyed under it.
    if (auto self = weak.lock()) f(*self);
  }

  void makeWindow(std::size_t index) {
    View& view = *views_[index];
    std::weak_ptr<AreaSelection> weak = weak_from_this();
    PanelWindow::Handlers handlers;
    handlers.draw = [this, index](cairo_t* cr, Size) { paint(*views_[index], cr); };
    handlers.press = [weak, index](const PanelWindow::PointerEvent& e) {
      withSelection(weak, [&](auto& s) { s.pressed(index, e); });
    };
    handlers.motion = [weak, index](const PanelWindow::PointerEvent& e) {
      withSelection(weak, [&](auto& s) { s.moved(index, e); });
    };
    handlers.release = [weak, index](const PanelWindow::PointerEvent& e) {
      withSelection(weak, [&](auto& s) { s.released(index, e); });
    };
    handlers.leave = [weak, index] { withSelection(weak, [&](auto& s) { s.setPointer(index, std::nullopt); }); };
    handlers.key = [weak](const PanelWindow::KeyEvent& e) {
      bool handled = false;
      withSelection(weak, [&](auto& s) { handled = s.key(e); });
      return handled;
    };
    // The whole overlay is one drawing area that says how it is used.
    handlers.accessible = [label = panels::areaSelectionLabel(purpose_), size = view.screen.frame] {
      return std::vector<AccessibleControl>{
          {ATK_ROLE_CANVAS, label, Rect{0, 0, size.width, size.height}, true, false, false}};
    };
    view.window = std::make_unique<PanelWindow>(
        PanelWindow::Options{PanelWindow::Kind::overlay, kOverlayLevel, "Area selection", false, 0}, view.screen.frame,
        std::move(handlers));
  }

  // The keyboard goes to this overlay (and the pointer to whichever overlay it is over).
  void grabKeyboardFor(std::size_t index) {
    if (finished_ || index >= views_.size()) return;
    if (grabbing_ && *grabbing_ != index) views_[*grabbing_]->window->ungrabSeat();
    grabbing_ = index;
    views_[index]->window->holdSeat();
  }

  void positionControls(std::size_t index) {
    if (!controls_ || index >= views_.size()) return;
    controls_->place(panels::selectionControlsOrigin(controls_->size(), views_[index]->screen.frame));
  }

  // None until the first press on an overlay: being under the pointer at the start gives a display
  // the panel and the keyboard but does not make it active.
  View* activeView() { return active_ ? views_[*active_].get() : nullptr; }

  bool anySelection() const {
    for (const auto& view : views_) {
      if (view->selection) return true;
    }
    return false;
  }

  // ---- Painting.

  void changeSelection(View& view, std::optional<Rect> next) {
    // The one place where a selection is stored. The old and new rectangles together decide which
    // boxes are painted again, so the comparison has to come before the assignment.
    const bool hadAny = anySelection();
    for (const auto& box : selectionChangeBoxes(view.selection, next, view.bounds(), view.screen.scale)) {
      view.window->redraw(box);
    }
    view.selection = next;
    // The hint is drawn on the overlays while no display has a selection, so the first rectangle
    // to appear or the last to go changes all of them, not just this one.
    if (hadAny != anySelection()) {
      for (auto& v : views_) v->window->redraw(hintBox(v->bounds(), purpose_));
    }
  }

  void setPointer(std::size_t index, std::optional<Point> pointer) {
    View& view = *views_[index];
    if (view.pointer == pointer) return;
    if (view.loupe) {
      // Both places are painted again: the old one to remove the loupe and the new one to show it.
      // One of them is absent when the pointer enters or leaves the overlay.
      for (const auto& at : {view.pointer, pointer}) {
        if (at) view.window->redraw(loupeBox(*at, view.bounds()));
      }
    }
    view.pointer = pointer;
  }

  // Reads the state as it is at the time of drawing, so code that changes what is seen must also
  // mark the affected box with redraw(); otherwise the old picture stays.
  void paint(View& view, cairo_t* cr) {
    SelectionLook look;
    look.bounds = view.bounds();
    look.scale = view.screen.scale;
    look.still = view.stillSurface.get();
    look.loupe = viewOf(view.loupe);
    look.selection = view.selection;
    look.pointer = view.pointer;
    look.moving = view.drag.kind == DragKind::move;
    look.hint = !anySelection();
    look.purpose = purpose_;
    paintSelectionView(cr, look);
  }

  // ---- Input.

  void activate(std::size_t index) {
    if (active_ == index) return;
    // Runs while active_ still names the old overlay, since activeView() looks it up there.
    // Clearing the old rectangle keeps the selection on one display at a time.
    if (View* old = activeView()) changeSelection(*old, std::nullopt);
    active_ = index;
    grabKeyboardFor(index);
    positionControls(index);
  }

  // Worked out at each use, so an aspect chosen halfway through a drag applies from the next
  // motion.
  std::optional<double> ratio() const { return panels::aspectRatio(aspect_); }

  // A drag belongs to the overlay where it began: the pointer events of the other overlays and of
  // the control panel (`over` none; the seat grab hands them to whichever of our windows lies under
  // the pointer) are its events, in its own points. Outside a drag the panel's are nobody's.
  std::optional<std::size_t> dragOwner(std::optional<std::size_t> over, PanelWindow::PointerEvent& e) const {
    if (!dragging_ || dragging_ == over) return over;
    const auto& frame = views_[*dragging_]->screen.frame;
    // For an overlay whose frame starts at x 1920, a pointer at root x 1900 becomes -20, so the
    // positions passed on can lie outside the overlay's bounds.
    e.position = Point{e.root.x - frame.x, e.root.y - frame.y};
    return *dragging_;
  }

  void pressed(std::size_t index, const PanelWindow::PointerEvent& e) {
    if (e.button != 1) return;
    activate(index);
    dragging_ = index;
    View& view = *views_[index];
    const Point p = e.position;
    if (!view.selection) {
      // Only an anchor is set; the rectangle appears with the first motion, so a click without
      // movement selects nothing.
      view.drag = Drag{DragKind::create, p};
    } else {
      // Tested before the handles, so a double click inside the rectangle but close to its edge
      // confirms rather than starts a resize.
      if (e.clicks == 2 && panels::contains(*view.selection, p)) {
        confirm(AreaAction::capture);
        return;
      }
      // Handles win over the inside: a press within the tolerance of one resizes even if the
      // rectangle contains the point. A press that meets neither discards the rectangle and begins
      // another.
      const auto handle = panels::hitTestHandle(p, *view.selection, kHandleTolerance);
      if (!handle && panels::contains(*view.selection, p)) {
        view.drag = Drag{DragKind::move, {}, p, *view.selection};
        view.window->setCursor("grabbing");
      } else if (!handle) {
        view.drag = Drag{DragKind::create, p};
        changeSelection(view, std::nullopt);
      } else {
        view.drag = Drag{DragKind::resize};
        view.drag.handle = *handle;
      }
    }
    refreshControls();
  }

  void moved(std::optional<std::size_t> over, PanelWindow::PointerEvent e) {
    const auto owner = dragOwner(over, e);
    if (!owner) return;
    const std::size_t index = *owner;
    View& view = *views_[index];
    const Point p = e.position;
    setPointer(index, p);
    const Rect b = view.bounds();
    std::optional<Rect> next;
    switch (view.drag.kind) {
      case DragKind::none: updateCursor(view, p); return;
      case DragKind::create: next = panels::rectFromDrag(view.drag.anchor, p, ratio(), b); break;
      case DragKind::move: next = panels::moveSelection(view.drag.atPress, view.drag.press, p, b); break;
      case DragKind::resize:
        if (!view.selection) return;
        next = panels::isCorner(view.drag.handle)
                   ? panels::resizeFromCorner(*view.selection, view.drag.handle, p, ratio(), b)
                   : panels::resizeFromEdge(*view.selection, view.drag.handle, p, ratio(), b);
        break;
    }
    changeSelection(view, next);
    refreshControls();
  }

  void released(std::optional<std::size_t> over, PanelWindow::PointerEvent e) {
    if (e.button != 1) return;
    const auto owner = dragOwner(over, e);
    if (!owner) return;
    const std::size_t index = *owner;
    dragging_.reset();
    View& view = *views_[index];
    // Released over the panel: the pointer is on no overlay.
    if (!over) setPointer(index, std::nullopt);
    // Applies after a resize as well as a new drag: shrinking a 100 by 80 rectangle to 100 by 12
    // removes it, as 12 is under 16.
    if (view.selection && (view.selection->width < kSmallest || view.selection->height < kSmallest)) {
      changeSelection(view, std::nullopt);
    }
    const bool wasMoving = view.drag.kind == DragKind::move;
    view.drag = Drag{};
    // The loupe, hidden while the selection moved, shows again.
    if (wasMoving && view.loupe && view.pointer) {
      view.window->redraw(loupeBox(*view.pointer, view.bounds()));
    }
    refreshControls();
    updateCursor(view, e.position);
  }

  void updateCursor(View& view, Point p) {
    const char* cursor = "crosshair";
    if (view.selection) {
      if (const auto handle = panels::hitTestHandle(p, *view.selection, kHandleTolerance)) {
        if (*handle == SelectionHandle::top || *handle == SelectionHandle::bottom) cursor = "ns-resize";
        if (*handle == SelectionHandle::left || *handle == SelectionHandle::right) cursor = "ew-resize";
      } else if (panels::contains(*view.selection, p)) {
        cursor = "grab";
      }
    }
    if (std::string_view(cursor) != view.cursor) {
      view.window->setCursor(cursor);
      view.cursor = cursor;
    }
  }

  bool key(const PanelWindow::KeyEvent& e) {
    // Escape is tested before the panel sees the key, so it cancels whatever the panel is doing.
    // The tests after the panel's run only for keys it declines.
    if (e.keyval == GDK_KEY_Escape) {
      finish(fail(ErrorCode::cancelled, kCancelled));
      return true;
    }
    if (controls_ && controls_->key(e)) return true;
    if (e.keyval == GDK_KEY_Return || e.keyval == GDK_KEY_KP_Enter) {
      // Ctrl+Return is the Clipboard button's key, which only a screenshot's panel has.
      const bool clipboard = e.control() && purpose_ == SelectionPurpose::screenshot;
      confirm(clipboard ? AreaAction::clipboard : AreaAction::capture);
      return true;
    }
    if (e.characters == "f" && !e.anyModifier()) {
      selectWholeDisplay();
      return true;
    }
    beep();
    return true;
  }

  // ---- The controller's operations.

  void refreshControls() {
    // The panel follows the active overlay alone. It is enabled for a rectangle of any size, even
    // one that confirm() will refuse as too small.
    View* view = activeView();
    const bool selected = view != nullptr && view->selection.has_value();
    if (!controls_) return;
    controls_->setControlsEnabled(selected);
    if (selected) {
      const auto pixels = panels::pixelSize(*view->selection, view->screen.scale);
      controls_->showPixelSize(pixels.width, pixels.height);
    } else {
      controls_->showPixelSize(std::nullopt, std::nullopt);
    }
  }

  void applySize(std::optional<std::int64_t> width, std::optional<std::int64_t> height) {
    View* view = activeView();
    // A typed size changes an existing rectangle and never creates one. Width and height may each
    // be absent, and the display's scale goes along because the panel shows sizes in pixels while
    // selections are kept in overlay units.
    if (view == nullptr || !view->selection) {
      beep();
      return;
    }
    changeSelection(
        *view, panels::applyTypedSize(*view->selection, width, height, view->screen.scale, ratio(), view->bounds()));
    refreshControls();
  }

  void setAspect(AspectRatioOption aspect) {
    // Stored first, because ratio() reads it when the present rectangle is fitted below.
    aspect_ = aspect;
    if (controls_) controls_->setAspect(aspect);
    if (View* view = activeView(); view != nullptr && view->selection) {
      changeSelection(*view, panels::fitAspect(ratio(), *view->selection, view->bounds()));
    }
    refreshControls();
  }

  void confirm(AreaAction action) {
    View* view = activeView();
    // The size is tested again here because Return can arrive in the middle of a drag, and a typed
    // size does not pass through released().
    if (view == nullptr || !view->selection || view->selection->width < kSmallest ||
        view->selection->height < kSmallest) {
      beep();
      return;
    }
    deliver(SelectAreaResult{view->screen.displayId, panels::resultRect(*view->selection, view->bounds()), action});
  }

  // Prefers the display under the pointer, then the active one, then the first, and ignores a
  // rectangle already drawn. The outcome is a capture whatever the purpose.
  void selectWholeDisplay() {
    const Point pointer = panels::gtk::pointer();
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < views_.size() && !index; ++i) {
      if (panels::contains(views_[i]->screen.frame, pointer)) index = i;
    }
    if (!index) index = active_.value_or(0);
    if (*index >= views_.size()) return;
    const View& view = *views_[*index];
    deliver(SelectAreaResult{view.screen.displayId, view.bounds(), AreaAction::capture});
  }

  void deliver(const SelectAreaResult& result) {
    // The area is confirmed before finish(), which clears it only when the outcome is a failure.
    // In a live selection the map is empty and this step is skipped.
    if (auto found = frozen_.find(result.displayId); found != frozen_.end()) {
      confirmFrozenArea(result.displayId, result.rect, found->second);
    }
    finish(result);
  }

 public:
  void finish(NativeResult<SelectAreaResult> outcome) {
    // Several events can end a selection, such as Escape, a panel button or a display change; the
    // first wins and later calls change nothing.
    if (finished_) return;
    finished_ = true;
    forgetAtExit(exitToken_);
    if (!outcome) clearFrozenArea();
    displays_.reset();
    controls_.reset();
    for (auto& view : views_) view->window->hide();
    auto keep = shared_from_this();
    if (current() == keep) current().reset();
    // Comes after the overlays are told to hide, so that they do not cover the window that gets
    // the focus back.
    if (previousWindow_) activateWindow(*previousWindow_);
    // The windows go once the event that ended the selection has been handled.
    g_idle_add(
        [](gpointer data) {
          delete static_cast<std::shared_ptr<AreaSelection>*>(data);
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<AreaSelection>(keep));
    // Answered last, when the overlays have been told to hide and current() is empty, so the
    // waiting caller goes on with the selection already taken down.
    answer_->give(std::move(outcome));
  }

 private:
  AspectRatioOption aspect_;
  SelectionPurpose purpose_;
  // Empty for a live selection, for a purpose other than a screenshot, or after a failed freeze.
  FrozenScreens frozen_;
  bool magnifier_;
  std::shared_ptr<OnceAnswer<SelectAreaResult>> answer_;
  std::vector<std::unique_ptr<View>> views_;
  std::optional<std::size_t> active_;
  std::optional<std::size_t> dragging_;  // the overlay of the drag under way
  std::optional<std::size_t> grabbing_;
  std::unique_ptr<SelectionControls> controls_;
  std::optional<std::uint32_t> previousWindow_;
  std::unique_ptr<DisplayWatch> displays_;
  std::uint64_t exitToken_ = 0;
  bool finished_ = false;
};

void start(AspectRatioOption aspect, SelectionPurpose purpose, FrozenScreens frozen, bool magnifier,
           Completion completion) {
  // A refusal also calls the completion, because select() waits for an answer and would otherwise
  // not return.
  if (AreaSelection::current() || colourPickerRunning()) {
    completion(fail(ErrorCode::invalidState, "An area selection is already in progress"));
    return;
  }
  if (!ensureStarted()) {
    completion(fail(ErrorCode::displayUnavailable, "No displays are available for area selection"));
    return;
  }
  auto selection =
      std::make_shared<AreaSelection>(aspect, purpose, std::move(frozen), magnifier, std::move(completion));
  selection->present();
}

}  // namespace

namespace panels::gtk {
bool areaSelectionRunning() {
  return AreaSelection::current() != nullptr;
}
}  // namespace panels::gtk

NativeResult<SelectAreaResult> AreaSelectionController::select(AspectRatioOption aspectRatio, SelectionPurpose purpose,
                                                               bool live, bool magnifier) {
  // A confirmation left by an earlier selection never survives the start of a new one.
  clearFrozenArea();
  FrozenScreens frozen;
  if (purpose == SelectionPurpose::screenshot && !live) {
    // Runs before this selection's overlays exist, so they do not appear in the pictures.
    auto taken = ScreenCaptureService::freezeAllDisplays(false);
    if (taken) {
      frozen = std::move(*taken);
    } else {
      Log::ui().error("Could not freeze the screen; selecting over the live screen: {}", taken.error().text());
    }
  }
  return awaitCallback<SelectAreaResult>(
      [aspectRatio, purpose, magnifier, frozen = std::move(frozen)](Completion completion) mutable {
        start(aspectRatio, purpose, std::move(frozen), magnifier, std::move(completion));
      });
}

}  // namespace kovane::native
