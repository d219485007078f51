// The recording toolbar: a capsule near the top of the main display with the recording dot and
// time (its drag handle), pause or resume, screenshot, webcam, microphone and stop. Every button
// goes to the host as "toolbar_action"; its look changes only when the host updates it. Shown and
// hidden by the capture engine from any thread, through the main loop.
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "bridge/EventEmitter.h"
#include "bridge/MainThread.h"
#include "capture/CaptureService.h"
#include "panels/OverlayPanels.h"
#include "panels/PanelLabels.h"
#include "panels/ToolbarLayout.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::Point;
using panels::Size;
using panels::ToolbarLayout;
using panels::ToolbarModel;

constexpr guint kTickMs = 250;
constexpr guint kPulseMs = 33;
// A drag starts once the pointer has moved this far from the press.
constexpr double kDragStart = 2;

// Read from the capture service each time rather than counted in ticks, so late ticks cannot make
// the shown time drift.
double recordingTime() {
  const auto status = CaptureService::shared().status();
  return status.state == CaptureState::idle ? 0 : status.elapsedSeconds;
}

// Holds the one toolbar's model, layout, window and timers. Drawing, hit tests, tooltips and
// accessibility all read the same `layout_`, so a change to the model has to go through relayout
// to show up. The handlers and timers capture `this`, which stays valid because the instance is
// never destroyed.
class Toolbar {
 public:
  void build(bool compact, bool microphoneEnabled, bool cameraEnabled) {
    // A second show replaces the toolbar; without this the old timers would keep running beside
    // the new ones.
    tearDown();
    if (!ensureStarted()) return;
    model_.emplace();
    model_->compact = compact;
    model_->microphoneEnabled = microphoneEnabled;
    model_->cameraEnabled = cameraEnabled;
    model_->elapsed = recordingTime();
    reduceMotion_ = panels::gtk::reduceMotion();
    // There is no window yet, so this call only fills `layout_`, whose size the new window needs.
    relayout();
    const Size size = layout_.size;
    const auto main = panels::mainScreen(screens());
    const Point origin = main ? panels::toolbarOrigin(size.width, main->visibleFrame) : Point{0, 0};

    PanelWindow::Handlers handlers;
    handlers.draw = [this](cairo_t* cr, Size s) { paint(cr, s); };
    handlers.press = [this](const PanelWindow::PointerEvent& e) {
      if (e.button != 1) return;
      press_ = e;
      // No button under the pointer leaves this empty, which is how moved tells a drag of the
      // background from a press on a button.
      pressedButton_ =
          layout_.hit(e.position) != nullptr ? layout_.hit(e.position)->action : std::optional<ToolbarAction>();
    };
    handlers.motion = [this](const PanelWindow::PointerEvent& e) { moved(e); };
    handlers.release = [this](const PanelWindow::PointerEvent& e) { released(e); };
    handlers.tooltip = [this](Point p) -> std::optional<std::string> {
      if (const auto* b = layout_.hit(p)) return b->label;
      return std::nullopt;
    };
    // The row is one group that holds the status (the dot and the time) and the buttons.
    handlers.accessible = [this] {
      std::vector<AccessibleControl> out{{ATK_ROLE_PANEL, std::string(panels::kRecordingControlsLabel),
                                          Rect{0, 0, layout_.size.width, layout_.size.height}, true, false, false}};
      out.push_back(
          {ATK_ROLE_IMAGE, model_ && model_->paused() ? "Paused" : "Recording", layout_.dot, true, false, false, 0});
      out.push_back({ATK_ROLE_LABEL, "Elapsed time " + layout_.time, layout_.timeText, true, false, false, 0});
      for (const auto& b : layout_.buttons) {
        out.push_back({ATK_ROLE_PUSH_BUTTON, b.label, b.frame, true, false, true, 0});
      }
      return out;
    };
    // takesFocus is false, so a click on a button does not move the keyboard focus here. A radius
    // of half the height gives the capsule its round ends.
    window_ = std::make_unique<PanelWindow>(
        PanelWindow::Options{PanelWindow::Kind::floating, 3, "kovane capture recording controls", false,
                             panels::kToolbarHeight / 2},
        Rect{origin.x, origin.y, size.width, size.height}, std::move(handlers));
    window_->show();
    ticker_ = g_timeout_add(kTickMs, &Toolbar::tick, this);
    // With reduced motion there is no pulse timer, and paint leaves the dot at full strength.
    if (!reduceMotion_) pulse_ = g_timeout_add(kPulseMs, &Toolbar::pulseStep, this);
  }

  void update(ToolbarRecordingState state, bool microphoneEnabled, std::optional<bool> cameraEnabled,
              std::optional<bool> cameraVisible) {
    // Before build or after tearDown there is no model, and the update is dropped. An empty camera
    // option means "keep the present value", not "off".
    if (!model_) return;
    model_->state = state;
    model_->microphoneEnabled = microphoneEnabled;
    if (cameraEnabled) model_->cameraEnabled = *cameraEnabled;
    if (cameraVisible) model_->cameraVisible = *cameraVisible;
    model_->elapsed = recordingTime();
    relayout();
  }

  std::optional<Rect> frame() const {
    if (!window_ || !window_->visible()) return std::nullopt;
    return window_->frame();
  }

  void tearDown() {
    // Removed before the window and model they use. The ids are then zeroed because build calls
    // tearDown again, and GLib complains when asked to remove a source that no longer exists.
    if (ticker_ != 0) g_source_remove(ticker_);
    if (pulse_ != 0) g_source_remove(pulse_);
    ticker_ = pulse_ = 0;
    window_.reset();
    model_.reset();
    press_.reset();
    dragOrigin_.reset();
  }

 private:
  // A button that comes or goes (the camera's) changes the width: the toolbar keeps its middle.
  void relayout() {
    layout_ = panels::layoutToolbar(
        *model_, [](std::string_view text, const panels::TextStyle& style) { return measureText(text, style); });
    if (!window_) return;
    const Rect frame = window_->frame();
    // Compared in whole points, so a fraction of a point in the measured text does not resize the
    // window.
    if (std::lround(frame.width) != std::lround(layout_.size.width)) {
      // From x = 100 and width 300 the middle is 250, so a new width of 340 puts x at 80. Starting
      // from the window's present frame keeps the place the user dragged it to.
      window_->setFrame(Rect{std::round(panels::midX(frame) - layout_.size.width / 2), frame.y, layout_.size.width,
                             layout_.size.height});
    }
    window_->redraw();
    window_->accessibleChanged();
  }

  static gboolean tick(gpointer data) {
    auto* self = static_cast<Toolbar*>(data);
    // Continues even without a model: tearDown alone ends the timer, so `ticker_` never names a
    // source that has ended by itself.
    if (!self->model_) return G_SOURCE_CONTINUE;
    self->model_->elapsed = recordingTime();
    self->relayout();
    return G_SOURCE_CONTINUE;
  }

  // 0.65 + 0.35 cos(2 pi t / 1.6): between 0.30 and 1.00 every 1.6 s, while recording.
  static gboolean pulseStep(gpointer data) {
    auto* self = static_cast<Toolbar*>(data);
    if (!self->model_ || !self->window_ || self->model_->paused()) return G_SOURCE_CONTINUE;
    const double t = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The phase comes from the clock, so a late step skips ahead instead of slowing the pulse. At
    // t = 0.8 the cosine is -1 and the opacity 0.30; at t = 1.6 it is back at 1.00.
    self->opacity_ = 0.65 + 0.35 * std::cos(2 * std::numbers::pi * t / 1.6);
    // Repaints the dot alone, grown by one point on each side to take in its smoothed edge.
    self->window_->redraw(panels::insetBy(self->layout_.dot, -1, -1));
    return G_SOURCE_CONTINUE;
  }

  void moved(const PanelWindow::PointerEvent& e) {
    // A press that began on a button never drags, so a small slip of the hand still counts as a
    // click.
    if (!press_ || pressedButton_) return;
    if (!dragOrigin_) {
      // Measured in global points, because positions in the window shift as the window itself
      // moves. A move of (1, 1) is about 1.41 and still no drag; (2, 1) is about 2.24 and starts
      // one.
      if (std::hypot(e.root.x - press_->root.x, e.root.y - press_->root.y) < kDragStart) return;
      // The drag starts where the pointer is now, not where the button went down.
      dragMouse_ = e.root;
      const Rect frame = window_->frame();
      dragOrigin_ = Point{frame.x, frame.y};
    }
    // Each position is worked out from the start of the drag, so errors do not add up. With the
    // window from (500, 20) and the pointer gone from (600, 30) to (640, 35), it lands at (540,
    // 25).
    window_->move(Point{dragOrigin_->x + (e.root.x - dragMouse_.x), dragOrigin_->y + (e.root.y - dragMouse_.y)});
  }

  void released(const PanelWindow::PointerEvent& e) {
    // Copied first, since the resets below clear it and the click test still needs it.
    const auto pressed = pressedButton_;
    press_.reset();
    pressedButton_.reset();
    dragOrigin_.reset();
    const auto* button = layout_.hit(e.position);
    // Compares actions, not button pointers: a tick between press and release rebuilds `layout_`,
    // and the button may have moved. Letting go elsewhere cancels the click.
    if (pressed && button != nullptr && button->action == *pressed) {
      EventEmitter::shared().emit(ToolbarActionEvent{*pressed});
    }
  }

  void paint(cairo_t* cr, Size size) {
    if (!model_) return;
    roundedRect(cr, Rect{0, 0, size.width, size.height}, size.height / 2);
    setColour(cr, Colour{0.11, 0.11, 0.12, 0.88});
    cairo_fill(cr);
    Colour dot = model_->paused() ? kSystemYellow : kSystemRed;
    // The pulse applies only while recording; a paused dot is steady, whatever opacity the last
    // step left.
    if (!model_->paused() && !reduceMotion_) dot.alpha = opacity_;
    setColour(cr, dot);
    cairo_arc(cr, panels::midX(layout_.dot), panels::midY(layout_.dot), layout_.dot.width / 2, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    drawText(cr, layout_.time, panels::toolbarTimeStyle(), Point{layout_.timeText.x, layout_.timeText.y}, white(1));
    for (const auto& b : layout_.buttons) {
      setColour(cr, b.stop ? kSystemRed : white(0.12));
      cairo_arc(cr, panels::midX(b.frame), panels::midY(b.frame), b.frame.width / 2, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
      drawSymbol(cr, b.symbol, Point{panels::midX(b.frame), panels::midY(b.frame)}, 13, white(b.tintAlpha));
    }
  }

  std::optional<ToolbarModel> model_;
  ToolbarLayout layout_;
  std::unique_ptr<PanelWindow> window_;
  bool reduceMotion_ = false;
  double opacity_ = 1;
  guint ticker_ = 0;
  guint pulse_ = 0;
  // Set from a left press until its release; moved ignores motion without it.
  std::optional<PanelWindow::PointerEvent> press_;
  std::optional<ToolbarAction> pressedButton_;
  Point dragMouse_;
  // The window's origin when the drag began, paired with `dragMouse_`; empty until the pointer has
  // passed kDragStart.
  std::optional<Point> dragOrigin_;
};

Toolbar& toolbar() {
  static auto* instance = new Toolbar();
  return *instance;
}

}  // namespace

RecordingToolbarController& RecordingToolbarController::shared() {
  static auto* instance = new RecordingToolbarController();
  return *instance;
}

void RecordingToolbarController::show(bool compact, bool microphoneEnabled, bool cameraEnabled) {
  // Returns before the toolbar exists, so the arguments are captured by value.
  MainThread::post([=] { toolbar().build(compact, microphoneEnabled, cameraEnabled); });
}

void RecordingToolbarController::update(ToolbarRecordingState state, bool microphoneEnabled,
                                        std::optional<bool> cameraEnabled, std::optional<bool> cameraVisible) {
  toolbar().update(state, microphoneEnabled, cameraEnabled, cameraVisible);
}

std::optional<Rect> RecordingToolbarController::frame() const {
  return toolbar().frame();
}

NativeStatus RecordingToolbarController::hide() {
  MainThread::post([] { toolbar().tearDown(); });
  return {};
}

}  // namespace kovane::native
