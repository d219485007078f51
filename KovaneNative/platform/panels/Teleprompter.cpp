// The teleprompter: a dark floating panel that moves the script up while the user reads, at a pace
// in words per minute or by hand, with a bar of buttons and keys for the pace, the text size, the
// mirror, going back to the start and closing. It keeps its frame between showings. Main thread
// only.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include <pango/pangocairo.h>

#include "bridge/Log.h"
#include "panels/OverlayPanels.h"
#include "panels/TeleprompterRules.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"
#include "platform/xdg/UserDefaults.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::contains;
using panels::maxX;
using panels::midX;
using panels::midY;
using panels::Point;
using panels::Size;
using panels::TeleprompterKey;

// hide() writes the panel's frame under this key and the next show() reads it back.
constexpr const char* kFrameKey = "teleprompter.frame";
// About 62 ticks a second. The script's movement is worked out from the time measured in tick(),
// not from this interval, so late ticks do not add up to a slower pace.
constexpr guint kTickMs = 16;
// The bar and its bottom margin take 34 px off the panel's height; textArea(), buttons() and
// paint() must all use the same two numbers.
constexpr double kBarHeight = 28;
constexpr double kBarBottom = 6;
constexpr double kButton = 28;

struct LayoutUnref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};

enum class BarAction { togglePlay, slower, faster, smaller, larger, mirror, restart, close };

// The laid-out script and the width it was laid out for; made again when the text, the size or
// the width changes. Declared outside the panel: the panel holds it in a std::optional, whose
// constructibility checks need the default member initialisers before the panel is complete.
struct LaidOutScript {
  std::unique_ptr<PangoLayout, LayoutUnref> layout;
  double width = 0;
  double height = 0;
};

// One button as laid out for the panel's present size. The list is made anew for each paint, press
// and tooltip, so a frame is not to be kept across a resize.
struct BarButton {
  BarAction action;
  const char* symbol;
  const char* tooltip;
  Rect frame;
};

class Teleprompter {
 public:
  Teleprompter() : defaults_(xdg::UserDefaults::suite(kApplicationIdentifier)) {}

  // Starts a fresh showing: the scroll position and both pauses go back to their defaults. Hiding
  // first stores the frame of a panel that is still up, so the frame read back below is the latest
  // one.
  void show(const TeleprompterParams& params) {
    hide();
    if (!ensureStarted()) return;
    text_ = params.text;
    state_ = panels::TeleprompterState{};
    state_.mode = params.mode;
    state_.words = panels::wordCount(params.text);
    state_.wpm = panels::clampPace(params.wordsPerMinute);
    fontSize_ = panels::clampFontSize(params.fontSize);
    mirror_ = params.mirror;
    cache_.reset();

    const auto all = screens();
    std::vector<Rect> visible;
    for (const auto& s : all) visible.push_back(s.visibleFrame);
    std::optional<Rect> frame;
    // The saved frame is checked against the screens present now. If nothing was saved, or the
    // check gives no frame, the panel gets the default place on the pointer's screen.
    if (auto saved = defaults_.stringValue(kFrameKey)) {
      frame = panels::restoredPanelFrame(panels::rectFromText(*saved), visible);
    }
    if (!frame) {
      const auto screen = panels::screenForPointer(all, pointer());
      frame = screen ? panels::defaultTeleprompterFrame(screen->frame, screen->visibleFrame)
                     : panels::defaultTeleprompterFrame(Rect{0, 0, 1440, 900}, Rect{0, 25, 1440, 875});
    }

    PanelWindow::Handlers handlers;
    handlers.draw = [this](cairo_t* cr, Size s) { paint(cr, s); };
    handlers.press = [this](const PanelWindow::PointerEvent& e) { pressed(e); };
    handlers.key = [this](const PanelWindow::KeyEvent& e) { return key(e); };
    handlers.scroll = [this](double dy, bool precise) {
      (void)precise;
      // The distance grows with the text: at size 32, a dy of 1 moves the script 41.6 px.
      scrollBy(dy * fontSize_ * 1.3);
    };
    handlers.resized = [this](Size) {
      // A new width wraps the script differently and so changes its height; the old offset may
      // then lie past the end and is clamped against the new layout. While window_ is still empty,
      // layoutHeight() gives 0.
      cache_.reset();
      state_.offset = panels::clampOffset(state_.offset, layoutHeight());
      if (window_) window_->redraw();
    };
    handlers.tooltip = [this](Point p) -> std::optional<std::string> {
      for (const auto& b : buttons()) {
        if (contains(b.frame, p))
          return b.action == BarAction::togglePlay ? panels::teleprompterControls(state_).playTooltip
                                                   : std::string(b.tooltip);
      }
      return std::nullopt;
    };
    handlers.accessible = [this] {
      std::vector<AccessibleControl> out;
      for (const auto& b : buttons()) out.push_back({ATK_ROLE_PUSH_BUTTON, std::string(b.tooltip), b.frame});
      return out;
    };
    PanelWindow::Options options{PanelWindow::Kind::floating, 3, "Teleprompter", true, 14};
    options.resizable = true;
    options.minimumSize = Size{panels::kTeleprompterMinWidth, panels::kTeleprompterMinHeight};
    window_ = std::make_unique<PanelWindow>(options, *frame, std::move(handlers));
    window_->show();
    // Set before the timer starts; otherwise the first tick would count all the time since the
    // last showing and the script would leap ahead.
    lastTick_ = std::chrono::steady_clock::now();
    // The timer holds a bare pointer to this object, so hide() has to remove it by its id.
    timer_ = g_timeout_add(kTickMs, &Teleprompter::tick, this);
  }

  // Kept apart from the user's own pause, so a recording that resumes does not undo a pause made
  // with the button.
  void setRecordingPaused(bool paused) {
    state_.recordingPaused = paused;
    if (window_) window_->redraw();
  }

  // Does nothing when no panel is up, so show(), the close button and the controller can each call
  // it without checking. The frame must be read before the window is destroyed; failing to store
  // it is logged and the panel closes all the same.
  void hide() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
    if (!window_) return;
    if (auto saved = defaults_.setString(kFrameKey, panels::rectText(window_->frame())); !saved) {
      Log::ui().error("Could not keep the teleprompter's frame: {}", saved.error());
    }
    window_.reset();
    cache_.reset();
  }

 private:
  using Cache = LaidOutScript;

  // The part of the panel above the bar: a panel 234 px high leaves 200 px for the script. Needs
  // an open window; the height stops at 0 for a very low panel.
  Size textArea() const {
    const Rect f = window_->frame();
    return Size{f.width, std::max(0.0, f.height - kBarHeight - kBarBottom)};
  }

  // Lays the script out on first use and then reuses it while the width stays within half a pixel.
  // Only the width is compared here, so code that changes the text or the font size must reset
  // cache_ itself. The returned reference is good until the next reset, and a window must be open.
  const Cache& layout() {
    // 24 px of margin on either side, matching the x at which paint() draws the text; at least 40
    // px are kept so that wrapping has a usable width.
    const double width = std::max(textArea().width - 48, 40.0);
    if (cache_ && std::abs(cache_->width - width) < 0.5) return *cache_;
    cache_.emplace();
    cache_->layout.reset(pango_layout_new(pango_font_map_create_context(pango_cairo_font_map_get_default())));
    PangoLayout* l = cache_->layout.get();
    // The layout holds its own reference to the context; this drops the one that came from
    // creating it, which would otherwise leak with each new layout.
    g_object_unref(pango_layout_get_context(l));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
    // An absolute size is in device units rather than points, so the screen's resolution does not
    // scale it: size 32 is 32 px, given to Pango as 32 * 1024.
    pango_font_description_set_absolute_size(font, fontSize_ * PANGO_SCALE);
    pango_layout_set_font_description(l, font);
    pango_font_description_free(font);
    pango_layout_set_line_spacing(l, 1.15f);
    pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
    // Breaks between words where it can, and inside a word too long for a line.
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_text(l, text_.c_str(), static_cast<int>(text_.size()));
    int w = 0;
    int h = 0;
    pango_layout_get_size(l, &w, &h);
    cache_->width = width;
    // Pango gives even an empty layout the height of one line; 0 makes it plain that there is
    // nothing to scroll.
    cache_->height = text_.empty() ? 0 : std::ceil(static_cast<double>(h) / PANGO_SCALE);
    return *cache_;
  }

  double layoutHeight() { return window_ ? layout().height : 0; }

  // Moves the script by the time since the last tick and repaints just the text area, and only if
  // the offset changed. lastTick_ moves on even when the script stands still, so time spent paused
  // is not made up in one jump later.
  static gboolean tick(gpointer data) {
    auto* self = static_cast<Teleprompter*>(data);
    const auto now = std::chrono::steady_clock::now();
    const double dt = std::chrono::duration<double>(now - self->lastTick_).count();
    self->lastTick_ = now;
    const double before = self->state_.offset;
    panels::advance(self->state_, dt, self->layoutHeight());
    if (self->state_.offset != before && self->window_) {
      const Size area = self->textArea();
      self->window_->redraw(Rect{0, 0, area.width, area.height});
    }
    return G_SOURCE_CONTINUE;
  }

  void scrollBy(double distance) {
    state_.offset = panels::clampOffset(state_.offset + distance, layoutHeight());
    window_->redraw();
  }

  // Places the bar's buttons from the window's present size, so that painting, presses and
  // tooltips agree on where they are. With the play button shown, slower starts at x 48; when it
  // is hidden, slower moves to 10.
  std::vector<BarButton> buttons() const {
    const Rect f = window_->frame();
    const double y = f.height - kBarBottom - kBarHeight;
    std::vector<BarButton> out;
    double x = 10;
    const auto controls = panels::teleprompterControls(state_);
    if (!controls.playHidden) {
      out.push_back({BarAction::togglePlay, "", "Pause scrolling", Rect{x, y, kButton, kButton}});
      x += kButton + 10;
    }
    out.push_back({BarAction::slower, "tortoise", "Slower", Rect{x, y, kButton, kButton}});
    // Leaves room for the pace text between the two buttons, with 10 px on each side. paint()
    // works out the same place on its own, so a change here needs one there.
    x += kButton + 10 + paceWidth() + 10;
    out.push_back({BarAction::faster, "hare", "Faster", Rect{x, y, kButton, kButton}});
    double right = f.width - 10 - kButton;
    const BarButton trailing[] = {
        {BarAction::close, "xmark", "Close the teleprompter", {}},
        {BarAction::restart, "arrow.up.to.line", "Back to the start", {}},
        {BarAction::mirror, "arrow.left.and.right.righttriangle.left.righttriangle.right", "Mirror", {}},
        {BarAction::larger, "textformat.size.larger", "Larger text", {}},
        {BarAction::smaller, "textformat.size.smaller", "Smaller text", {}},
    };
    // Listed from the right edge inwards: in a panel 500 px wide, close sits at x 462, restart at
    // 424, and so on to smaller at 310.
    for (auto b : trailing) {
      b.frame = Rect{right, y, kButton, kButton};
      out.push_back(b);
      right -= kButton + 10;
    }
    return out;
  }

  // Measured on a fixed sample rather than the current pace, so the faster button stays put as the
  // number changes. The text style must match the one paint() uses for the pace.
  static double paceWidth() { return measureText("300 wpm", panels::TextStyle{11, false, true, 0}).width; }

  void act(BarAction action) {
    switch (action) {
      case BarAction::togglePlay: state_.userPaused = !state_.userPaused; break;
      case BarAction::slower: state_.wpm = panels::clampPace(state_.wpm - 10); break;
      case BarAction::faster: state_.wpm = panels::clampPace(state_.wpm + 10); break;
      case BarAction::smaller:
      case BarAction::larger:
        // Steps by 4, so 32 becomes 36 or 28 if the clamp allows it. The script's height changes
        // with the size, so the layout is dropped before the offset is clamped against it.
        fontSize_ = panels::clampFontSize(fontSize_ + (action == BarAction::larger ? 4 : -4));
        cache_.reset();
        state_.offset = panels::clampOffset(state_.offset, layoutHeight());
        break;
      case BarAction::mirror: mirror_ = !mirror_; break;
      case BarAction::restart: state_.offset = 0; break;
      // Returns at once because hide() has emptied window_, which the redraw below would use.
      case BarAction::close: hide(); return;
    }
    window_->redraw();
  }

  void pressed(const PanelWindow::PointerEvent& e) {
    if (e.button != 1) return;
    for (const auto& b : buttons()) {
      if (contains(b.frame, e.position)) {
        act(b.action);
        return;
      }
    }
    // Dragged by its background.
    window_->beginMove(e);
  }

  // Keys without a case of their own are passed on as other, together with their characters, so
  // the shared rules can still act on them. The result tells the window whether the key was used.
  bool key(const PanelWindow::KeyEvent& e) {
    TeleprompterKey key = TeleprompterKey::other;
    switch (e.keyval) {
      case GDK_KEY_space: key = TeleprompterKey::space; break;
      case GDK_KEY_Page_Up: key = TeleprompterKey::pageUp; break;
      case GDK_KEY_Page_Down: key = TeleprompterKey::pageDown; break;
      case GDK_KEY_Down: key = TeleprompterKey::down; break;
      case GDK_KEY_Up: key = TeleprompterKey::up; break;
      default: break;
    }
    const bool handled = panels::handleTeleprompterKey(state_, key, e.characters, fontSize_, layoutHeight());
    if (handled) window_->redraw();
    return handled;
  }

  void paint(cairo_t* cr, Size size) {
    roundedRect(cr, Rect{0, 0, size.width, size.height}, 14);
    setColour(cr, Colour{0.06, 0.06, 0.06, 0.88});
    cairo_fill(cr);

    const Size area = textArea();
    const Cache& text = layout();
    // The reading line: 30 % of the text area below its top. At offset 0 the script starts there.
    const double reading = area.height * 0.3;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, area.width, area.height);
    // Keeps lines that scroll past the text area from being drawn over the bar. The restore below
    // ends both this clip and the mirroring, so the markers and buttons are drawn the right way
    // round.
    cairo_clip(cr);
    if (mirror_) {
      // Turns x into width - x: in a panel 500 px wide, the text's left margin at 24 lands at 476.
      cairo_translate(cr, area.width, 0);
      cairo_scale(cr, -1, 1);
    }
    // With a text area 200 px high the reading line is at 60; at offset 100 the script's top is
    // then at -40, and its first lines are clipped away.
    cairo_move_to(cr, 24, reading - state_.offset);
    setColour(cr, white(1));
    pango_cairo_show_layout(cr, text.layout.get());
    cairo_restore(cr);

    setColour(cr, Colour{0.4, 0.71, 0.91, 0.9});
    // The two arrows point at a height a little below the reading line, 14.4 px at size 32, so
    // they meet the text of a line that starts there rather than its top edge.
    const double y = reading + 0.45 * fontSize_;
    const double left = 6;
    const double right = area.width - 6;
    cairo_move_to(cr, left, y - 7);
    cairo_line_to(cr, left, y + 7);
    cairo_line_to(cr, left + 9, y);
    cairo_close_path(cr);
    cairo_move_to(cr, right, y - 7);
    cairo_line_to(cr, right, y + 7);
    cairo_line_to(cr, right - 9, y);
    cairo_close_path(cr);
    cairo_fill(cr);

    const auto controls = panels::teleprompterControls(state_);
    for (const auto& b : buttons()) {
      const std::string symbol = b.action == BarAction::togglePlay ? controls.playSymbol : b.symbol;
      drawSymbol(cr, symbol, Point{midX(b.frame), midY(b.frame)}, 15, white(1));
    }
    // Where the pace text's room begins, just past the slower button: 86 with the play button
    // shown, 48 without it. The text is centred in that room.
    const double paceX = 10 + (controls.playHidden ? 0 : kButton + 10) + kButton + 10;
    const panels::TextStyle pace{11, false, true, 0};
    const Size paceText = measureText(controls.paceText, pace);
    drawText(cr, controls.paceText, pace,
             Point{paceX + (paceWidth() - paceText.width) / 2,
                   size.height - kBarBottom - kBarHeight / 2 - paceText.height / 2},
             white(0.75));
  }

  xdg::UserDefaults defaults_;
  std::string text_;
  panels::TeleprompterState state_;
  double fontSize_ = 32;
  bool mirror_ = false;
  std::optional<Cache> cache_;
  // Set only while the panel is up; empty means hidden.
  std::unique_ptr<PanelWindow> window_;
  guint timer_ = 0;
  std::chrono::steady_clock::time_point lastTick_;
};

Teleprompter& teleprompter() {
  // Kept for the life of the process, so the pointer held by the timer and the window's handlers
  // stays good and no destructor runs at exit.
  static auto* instance = new Teleprompter();
  return *instance;
}

}  // namespace

TeleprompterController& TeleprompterController::shared() {
  static auto* instance = new TeleprompterController();
  return *instance;
}

NativeStatus TeleprompterController::show(const TeleprompterParams& params) {
  teleprompter().show(params);
  return {};
}

NativeStatus TeleprompterController::setRecordingPaused(bool paused) {
  teleprompter().setRecordingPaused(paused);
  return {};
}

NativeStatus TeleprompterController::hide() {
  teleprompter().hide();
  return {};
}

}  // namespace kovane::native
