// The colour picker: every display frozen and covered by its still picture with a loupe beside the
// pointer; a click or Return picks the pixel under it, copies its hex text to the clipboard and
// answers it with its contrast against the colour picked before; Escape cancels. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "bridge/Log.h"
#include "panels/OverlayPanels.h"
#include "panels/PanelLabels.h"
#include "panels/PanelPlacement.h"
#include "panels/PixelLoupe.h"
#include "platform/panels/ActiveWindow.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/Frozen.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/LoupePainting.h"
#include "platform/panels/PanelWindow.h"
#include "platform/panels/Pictures.h"
#include "platform/panels/ScreenOverlays.h"
#include "platform/panels/Shutdown.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::Point;
using panels::Size;
using Completion = ColourPickerController::Completion;

constexpr const char* kCancelled = "Colour picking was cancelled";
constexpr const char* kHint = "Click to copy a colour  ·  Esc to cancel";
constexpr int kLevel = 26;
const panels::TextStyle kHintText{13, false, false, 0};

// The last colour picked since the program started: the reference of every contrast text.
std::optional<PixelSample>& lastPicked() {
  static std::optional<PixelSample> picked;
  return picked;
}

// One covered display. `surface` is what gets painted and `picture` is what gets sampled, both
// made from the same still. `pointer` is in the view's own coordinates and is empty while the
// pointer is elsewhere.
struct PickerView {
  panels::Screen screen;
  Still picture;
  SurfacePtr surface;
  std::optional<Point> pointer;
  std::unique_ptr<PanelWindow> window;

  Rect bounds() const { return Rect{0, 0, screen.frame.width, screen.frame.height}; }

  // Takes a point in view coordinates and finds the picture's pixel from the two sizes, so the
  // picture may have more pixels than the view has units. An empty result means there is nothing
  // to pick there.
  std::optional<panels::LoupeSample> sampleAt(Point p) const {
    const auto image = viewOf(picture);
    const auto pixel = panels::pixelCoordinate(image.width, image.height, p, Size{bounds().width, bounds().height});
    return panels::sampleNeighbourhood(image, pixel.x, pixel.y);
  }
};

// One run of the picker, from `present` to `finish`. While it runs, `current()` holds the strong
// reference that keeps it alive, and the input handlers hold weak ones, because the picker owns
// the windows that own the handlers and strong ones would form a cycle.
class ColourPicker : public std::enable_shared_from_this<ColourPicker> {
 public:
  ColourPicker(FrozenScreens frozen, Completion completion)
      : frozen_(std::move(frozen)), answer_(std::make_shared<OnceAnswer<PickedColour>>(std::move(completion))) {}

  static std::shared_ptr<ColourPicker>& current() {
    static std::shared_ptr<ColourPicker> running;
    return running;
  }

  void present() {
    std::weak_ptr<ColourPicker> weak = weak_from_this();
    for (const auto& screen : screens()) {
      const auto found = frozen_.find(screen.displayId);
      // A display without a still picture gets no cover.
      if (found == frozen_.end()) continue;
      auto view = std::make_unique<PickerView>();
      view->screen = screen;
      view->picture = stillOf(found->second);
      view->surface = surfaceOf(view->picture);
      if (!view->surface) continue;
      // The index is the view's place in `views_`, not the display's place in the list. If the
      // second of three displays is skipped, the third gets index 1.
      const std::size_t index = views_.size();
      PanelWindow::Handlers handlers;
      handlers.draw = [this, index](cairo_t* cr, Size) { paint(*views_[index], cr); };
      handlers.press = [weak, index](const PanelWindow::PointerEvent& e) {
        if (auto self = weak.lock(); self && e.button == 1) self->pickAt(index, e.position);
      };
      handlers.motion = [weak, index](const PanelWindow::PointerEvent& e) {
        if (auto self = weak.lock()) self->setPointer(index, e.position);
      };
      handlers.leave = [weak, index] {
        if (auto self = weak.lock()) self->setPointer(index, std::nullopt);
      };
      handlers.key = [weak, index](const PanelWindow::KeyEvent& e) {
        if (auto self = weak.lock()) self->key(index, e);
        return true;
      };
      handlers.accessible = [size = screen.frame] {
        return std::vector<AccessibleControl>{{ATK_ROLE_CANVAS, std::string(panels::kColourPickerLabel),
                                               Rect{0, 0, size.width, size.height}, true, false, false}};
      };
      view->window = std::make_unique<PanelWindow>(
          PanelWindow::Options{PanelWindow::Kind::overlay, kLevel, "Colour picker", false, 0}, screen.frame,
          std::move(handlers));
      views_.push_back(std::move(view));
    }
    // Nothing has been registered yet, so answering is enough: `start` holds the last reference
    // and the picker goes away when it returns.
    if (views_.empty()) {
      answer_->give(fail(ErrorCode::displayUnavailable, "No displays are available to pick a colour from"));
      return;
    }
    current() = shared_from_this();
    // Read before the covers appear and take the keyboard, so that `finish` can give the focus
    // back to that window.
    previousWindow_ = activeWindowOfAnotherProgram();
    // The first view keeps the keyboard when the pointer is over none of the covered displays.
    std::size_t key = 0;
    const Point pointer = panels::gtk::pointer();
    for (std::size_t i = 0; i < views_.size(); ++i) {
      if (panels::contains(views_[i]->screen.frame, pointer)) {
        key = i;
        break;
      }
    }
    for (auto& view : views_) {
      view->window->show();
      view->window->setCursor("crosshair");
    }
    // Comes after the windows are shown, since a seat can be grabbed only for a window that is
    // viewable.
    keyboardTo(key);
    exitToken_ = answerAtExit(answer_, kCancelled);
    Log::ui().info("Colour picker presented on {} display(s)", views_.size());
  }

  // Ends the run once; later calls return at once, so the first outcome stands. It is reached from
  // a pick or from Escape, in both cases from inside a handler of one of the picker's own windows.
  void finish(NativeResult<PickedColour> outcome) {
    if (finished_) return;
    finished_ = true;
    forgetAtExit(exitToken_);
    // The windows are only hidden here, because the handler that led to this call belongs to one
    // of them and has yet to return.
    for (auto& view : views_) view->window->hide();
    auto keep = shared_from_this();
    // Cleared before the answer is given, so a completion that starts another picker is not
    // refused because of this one.
    if (current() == keep) current().reset();
    if (previousWindow_) activateWindow(*previousWindow_);
    // The idle source owns a strong reference and drops it on a later turn of the main loop, when
    // the handler has returned. Only then can the picker and its windows be destroyed.
    g_idle_add(
        [](gpointer data) {
          delete static_cast<std::shared_ptr<ColourPicker>*>(data);
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<ColourPicker>(keep));
    answer_->give(std::move(outcome));
  }

 private:
  // Keyboard focus follows the pointer from display to display.
  void keyboardTo(std::size_t index) {
    // The check of `finished_` keeps a late pointer event from grabbing the seat again for a
    // hidden window.
    if (finished_ || keyView_ == index) return;
    if (keyView_) views_[*keyView_]->window->ungrabSeat();
    keyView_ = index;
    views_[index]->window->holdSeat();
  }

  // The loupe takes two label rows once a colour has been picked; both boxes are kept that size.
  static Rect loupeBox(Point p, const Rect& bounds) {
    constexpr double kWidth = 280;
    constexpr double kHeight = 168;
    double x = p.x + 22;
    double y = p.y + 22;
    // Flips to the other side of the pointer where the loupe would pass the edge. In a 1920 x 1080
    // view with the pointer at (1800, 500), 1822 + 280 is over 1916, so x becomes 1498, while y
    // stays 522. The box returned is (1490, 514, 296, 184), with 8 added on each side.
    if (panels::maxX(bounds) - 4 < x + kWidth) x = p.x - 22 - kWidth;
    if (panels::maxY(bounds) - 4 < y + kHeight) y = p.y - 22 - kHeight;
    // Applied last, so in a view too small for either side the left and top edges win.
    x = std::max(x, panels::minX(bounds) + 4);
    y = std::max(y, panels::minY(bounds) + 4);
    return Rect{x - 8, y - 8, kWidth + 16, kHeight + 16};
  }

  void setPointer(std::size_t index, std::optional<Point> pointer) {
    PickerView& view = *views_[index];
    if (pointer && index != keyView_) keyboardTo(index);
    if (view.pointer == pointer) return;
    // Both the old and the new loupe box need painting, one to erase and one to draw, so the old
    // position must still be in the view here. When the pointer leaves, only the old box is
    // redrawn.
    for (const auto& at : {view.pointer, pointer}) {
      if (at) view.window->redraw(loupeBox(*at, view.bounds()));
    }
    view.pointer = pointer;
  }

  void key(std::size_t index, const PanelWindow::KeyEvent& e) {
    if (e.keyval == GDK_KEY_Escape) {
      finish(fail(ErrorCode::cancelled, kCancelled));
    } else if (e.keyval == GDK_KEY_Return || e.keyval == GDK_KEY_KP_Enter) {
      const PickerView& view = *views_[index];
      // Return needs a known pointer position in the view that has the keyboard; without one it
      // beeps and the picker goes on.
      if (view.pointer) {
        pickAt(index, *view.pointer);
      } else {
        beep();
      }
    }
  }

  void pickAt(std::size_t index, Point p) {
    const auto sample = views_[index]->sampleAt(p);
    if (!sample) {
      beep();
      return;
    }
    const PixelSample s = sample->sample;
    std::optional<std::string> contrast;
    // Worked out before `lastPicked` is overwritten, or the colour would be compared with itself.
    // The first pick has no reference and so no contrast text.
    if (lastPicked()) contrast = panels::contrastDescription(s, *lastPicked());
    lastPicked() = s;
    const std::string hex = panels::hexText(s);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, hex.c_str(), static_cast<gint>(hex.size()));
    // Asks the clipboard manager to keep the text, so that it can outlive this program.
    gtk_clipboard_store(clipboard);
    finish(PickedColour{s, contrast});
  }

  void paint(const PickerView& view, cairo_t* cr) {
    const Rect b = view.bounds();
    cairo_save(cr);
    const Size pixels = pixelSize(view.surface.get());
    // Maps picture pixels to view units: a picture 3840 wide on a view 1920 wide is scaled by 0.5.
    cairo_scale(cr, b.width / pixels.width, b.height / pixels.height);
    cairo_set_source_surface(cr, view.surface.get(), 0, 0);
    // Takes the nearest pixel without blending, so colours on screen stay those of the still.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_FAST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);

    const Size text = measureText(kHint, kHintText);
    // The pill's bottom edge lies 74 above the view's bottom whatever the text height: the top is
    // the height plus 88 up, and the pill is the height plus 14 tall. The text sits 14 in and 7
    // down.
    const Rect pill{panels::midX(b) - text.width * 0.5 - 14, panels::maxY(b) - text.height - 88, text.width + 28,
                    text.height + 14};
    roundedRect(cr, pill, pill.height / 2);
    setColour(cr, black(0.7));
    cairo_fill(cr);
    drawText(cr, kHint, kHintText, Point{pill.x + 14, pill.y + 7}, white(1));

    if (!view.pointer) return;
    if (const auto sample = view.sampleAt(*view.pointer)) {
      std::vector<std::string> extra;
      if (lastPicked()) extra.push_back(panels::contrastDescription(sample->sample, *lastPicked()));
      paintLoupe(cr, *sample, extra, *view.pointer, b);
    }
  }

  FrozenScreens frozen_;
  std::shared_ptr<OnceAnswer<PickedColour>> answer_;
  std::vector<std::unique_ptr<PickerView>> views_;
  std::optional<std::size_t> keyView_;
  std::optional<std::uint32_t> previousWindow_;
  std::uint64_t exitToken_ = 0;
  bool finished_ = false;
};

}  // namespace

namespace panels::gtk {
// Already false when a picker's completion runs, since `finish` clears `current()` first.
bool colourPickerRunning() {
  return ColourPicker::current() != nullptr;
}
}  // namespace panels::gtk

// The completion is answered directly on a refusal; otherwise it moves into the picker, which
// answers through `finish` or, with no display to cover, from `present`.
void ColourPickerController::start(FrozenScreens frozen, Completion completion) {
  if (ColourPicker::current() || areaSelectionRunning()) {
    completion(fail(ErrorCode::invalidState, "A selection is already in progress"));
    return;
  }
  if (!ensureStarted()) {
    completion(fail(ErrorCode::displayUnavailable, "No displays are available to pick a colour from"));
    return;
  }
  auto picker = std::make_shared<ColourPicker>(std::move(frozen), std::move(completion));
  picker->present();
}

}  // namespace kovane::native
