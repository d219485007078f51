// The screenshot countdown: a dark panel near the top of a display counting down whole seconds;
// a click on it or Escape anywhere cancels. One at a time; the newest replaces the one before.
#include <chrono>
#include <memory>
#include <thread>

#include "bridge/BlockingHelpers.h"
#include "panels/OverlayPanels.h"
#include "panels/PanelLabels.h"
#include "panels/PanelPlacement.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/EscapeWatcher.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"
#include "platform/panels/Shutdown.h"

namespace kovane::native {
namespace {

using panels::Point;
using panels::Size;
using namespace panels::gtk;
using Clock = std::chrono::steady_clock;
using Completion = std::function<void(NativeResult<ScreenshotCountdownResult>)>;

constexpr const char* kCancelled = "The screenshot timer was cancelled";
// Screen-saver level: above every other panel.
constexpr int kLevel = 1000;

// Main thread only; owned by `active` while it runs.
class Countdown : public std::enable_shared_from_this<Countdown> {
 public:
  Countdown(std::int64_t seconds, Completion completion)
      : seconds_(seconds), answer_(std::make_shared<OnceAnswer<ScreenshotCountdownResult>>(std::move(completion))) {}

  static std::shared_ptr<Countdown>& active() {
    static std::shared_ptr<Countdown> running;
    return running;
  }

  void show(const std::optional<panels::Screen>& screen) {
    // The earlier countdown is finished while it is still the active one, so its caller gets the
    // cancelled answer and its window and timer are gone before the new ones are made.
    if (auto previous = active()) previous->finish(fail(ErrorCode::cancelled, kCancelled));
    active() = shared_from_this();

    // Stands in for a display's area when none could be found, so the countdown still runs.
    const Rect area = screen ? screen->visibleFrame : Rect{0, 0, 1440, 875};
    std::weak_ptr<Countdown> weak = weak_from_this();
    PanelWindow::Handlers handlers;
    // The plain `this` is enough for drawing, as the countdown owns the window that holds this
    // handler.
    handlers.draw = [this](cairo_t* cr, Size size) { draw(cr, size); };
    handlers.press = [weak](const PanelWindow::PointerEvent&) {
      if (auto self = weak.lock()) self->finish(fail(ErrorCode::cancelled, kCancelled));
    };
    const Rect frame = panels::countdownFrame(area);
    // The button's value is the number on show: the seconds left.
    handlers.accessible = [this, frame] {
      AccessibleControl button{ATK_ROLE_PUSH_BUTTON, std::string(panels::kCountdownLabel),
                               Rect{0, 0, frame.width, frame.height}};
      button.value = AccessibleValue{static_cast<double>(value_), 0, static_cast<double>(seconds_)};
      return std::vector<AccessibleControl>{button};
    };
    window_ = std::make_unique<PanelWindow>(
        PanelWindow::Options{PanelWindow::Kind::overlay, kLevel, "Screenshot countdown", false, 26}, frame,
        std::move(handlers));
    // Set before the window is shown, so that the first drawing has the full number and not the
    // initial 0.
    value_ = seconds_;
    window_->show();
    escape_ = std::make_unique<EscapeWatcher>([weak] {
      if (auto self = weak.lock()) self->finish(fail(ErrorCode::cancelled, kCancelled));
    });
    exitToken_ = answerAtExit(answer_, kCancelled);
    // Time counts from here, after the panel has been shown, so building the window does not
    // shorten the countdown.
    started_ = Clock::now();
    // The timer owns its weak reference, also when finish removes it.
    timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, 50, &Countdown::tick, new std::weak_ptr<Countdown>(weak),
                                [](gpointer data) { delete static_cast<std::weak_ptr<Countdown>*>(data); });
  }

  // The single way out for a click, Escape, the end of the time and a newer countdown. Only the
  // first call has an effect, so the answer is given once.
  void finish(NativeResult<ScreenshotCountdownResult> outcome) {
    if (finished_) return;
    finished_ = true;
    forgetAtExit(exitToken_);
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
    escape_.reset();
    window_.reset();
    // `active()` may hold the last lasting reference; without this copy, resetting it could
    // destroy the object in the middle of this method.
    auto keep = shared_from_this();
    if (active() == keep) active().reset();
    // Given last, when the panel is gone and `active()` is free, so the completion may start
    // another countdown.
    answer_->give(std::move(outcome));
  }

 private:
  // Runs about every 50 ms but reads the time left from the clock, so delayed ticks do not add up
  // and a number changes only slightly late.
  static gboolean tick(gpointer data) {
    auto self = static_cast<std::weak_ptr<Countdown>*>(data)->lock();
    if (!self || self->finished_) return G_SOURCE_REMOVE;
    const double elapsed = std::chrono::duration<double>(Clock::now() - self->started_).count();
    // Rounding up gives each number a full second. From 3 seconds, 0.05 s elapsed gives 3, 1.2 s
    // gives 2 and 2.5 s gives 1; at 3.0 s the result is 0, which ends the run and is never drawn.
    const auto remaining = static_cast<std::int64_t>(std::ceil(static_cast<double>(self->seconds_) - elapsed));
    if (remaining <= 0) {
      // Returning G_SOURCE_REMOVE ends this source, so the id is cleared to keep `finish` from
      // removing it too.
      self->timer_ = 0;
      self->finish(ScreenshotCountdownResult{true});
      return G_SOURCE_REMOVE;
    }
    // Redraws and tells accessibility only when the number changes, about once a second and not on
    // each tick.
    if (remaining != self->value_) {
      self->value_ = remaining;
      self->window_->redraw();
      self->window_->accessibleChanged();
    }
    return G_SOURCE_CONTINUE;
  }

  void draw(cairo_t* cr, Size size) {
    roundedRect(cr, Rect{0, 0, size.width, size.height}, 26);
    setColour(cr, Colour{0.07, 0.07, 0.07, 0.86});
    cairo_fill(cr);
    drawTextCentred(cr, std::to_string(value_), panels::TextStyle{84, true, true, 0}, Rect{0, 16, size.width, 100},
                    white(1));
    drawTextCentred(cr, "Click or press Esc to cancel", panels::TextStyle{11.5, false, false, 0},
                    Rect{0, 126, size.width, 16}, white(0.6));
  }

  std::int64_t seconds_;
  std::shared_ptr<OnceAnswer<ScreenshotCountdownResult>> answer_;
  // The whole seconds left, shared by the drawing and the accessible value; `tick` lowers it.
  std::int64_t value_ = 0;
  bool finished_ = false;
  std::unique_ptr<PanelWindow> window_;
  std::unique_ptr<EscapeWatcher> escape_;
  Clock::time_point started_;
  guint timer_ = 0;
  std::uint64_t exitToken_ = 0;
};

// Picks the display in order: the one asked for, the one under the pointer, the main one. An
// identifier that matches no display falls through to the next choice and is not an error.
void present(std::int64_t seconds, std::optional<std::uint32_t> displayId, Completion completion) {
  if (!ensureStarted()) {
    completion(fail(ErrorCode::displayUnavailable, "No display is available for the countdown"));
    return;
  }
  const auto all = screens();
  std::optional<panels::Screen> screen;
  if (displayId) screen = panels::screenWithId(all, *displayId);
  if (!screen) screen = panels::screenContaining(all, pointer());
  if (!screen) screen = panels::mainScreen(all);
  auto countdown = std::make_shared<Countdown>(seconds, std::move(completion));
  countdown->show(screen);
}

}  // namespace

NativeResult<ScreenshotCountdownResult> ScreenshotCountdownController::run(const ScreenshotCountdownParams& params) {
  // Both ends are allowed: 1 and 60 pass, 0 and 61 are refused before any panel appears.
  if (params.seconds < 1 || params.seconds > 60) {
    return fail(ErrorCode::invalidRequest, "The countdown must be 1 to 60 seconds");
  }
  auto outcome = awaitCallback<ScreenshotCountdownResult>(
      [seconds = params.seconds, id = params.displayId](Completion completion) {
        present(seconds, id, std::move(completion));
      });
  // A cancelled or failed countdown returns without the wait below, since no screenshot follows
  // it.
  if (!outcome) return outcome;
  // The panel has left the screen; give the server a moment before the screenshot is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return outcome;
}

}  // namespace kovane::native
