/*
 * Runs the selection panel from one list of laid-out items: painting, presses, tooltips and the
 * accessible controls all walk layout_.items, so what is drawn and what can be hit share the same
 * frames. Presses become calls to the owner's callbacks, except on the two size fields, where a
 * press starts typing. From then on the owner passes keys to key(), and Return goes through
 * commit() to report both values. The panel does not change its own aspect or enabled state on a
 * press; the owner sets these back through setAspect() and setControlsEnabled().
 */
#include "platform/panels/SelectionControls.h"

#include <array>

#include "panels/AreaGeometry.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {
namespace {

using Control = SelectionControl;
constexpr int kLevel = 27;
constexpr int kSegments = 5;

}  // namespace

SelectionControls::SelectionControls(AspectRatioOption aspect, SelectionPurpose purpose, Actions actions)
    : aspect_(aspect), purpose_(purpose), actions_(std::move(actions)) {
  // The layout comes before the window because the window's first frame takes its size from it. It
  // is measured with measureText, the same text measuring the size pill and hint use, and isn't
  // computed again, so the purpose is fixed for the panel's life.
  layout_ = layoutSelectionControls(
      purpose_, [](std::string_view text, const TextStyle& style) { return measureText(text, style); });
  PanelWindow::Handlers handlers;
  handlers.draw = [this](cairo_t* cr, Size s) { paint(cr, s); };
  handlers.press = [this](const PanelWindow::PointerEvent& e) {
    if (e.button == 1) press(e.position);
  };
  handlers.motion = [this](const PanelWindow::PointerEvent& e) {
    if (actions_.pointerMoved) actions_.pointerMoved(e);
  };
  handlers.release = [this](const PanelWindow::PointerEvent& e) {
    if (actions_.pointerReleased) actions_.pointerReleased(e);
  };
  handlers.tooltip = [this](Point p) -> std::optional<std::string> {
    for (const auto& item : layout_.items) {
      if (!contains(item.frame, p)) continue;
      if (item.control == Control::fullScreen) return "Use the whole display (F)";
      if (item.control == Control::clipboard) {
        return "Copy it and stop here (Ctrl+Return) — nothing is saved and the app stays out of the way";
      }
    }
    return std::nullopt;
  };
  handlers.accessible = [this] { return accessibleControls(); };
  // The handlers hold a plain this pointer, so the panel must stay at one address; the declared
  // destructor and the unique_ptr member leave the class with neither copy nor move. window_ is
  // the last member and so is destroyed first, while the layout and callbacks its handlers use
  // still exist.
  window_ = std::make_unique<PanelWindow>(
      PanelWindow::Options{PanelWindow::Kind::overlay, kLevel, "Area selection controls", false, 14},
      Rect{0, 0, layout_.size.width, layout_.size.height}, std::move(handlers));
}

SelectionControls::~SelectionControls() = default;

std::vector<AccessibleControl> SelectionControls::accessibleControls() const {
  const bool screenshot = purpose_ == SelectionPurpose::screenshot;
  std::vector<AccessibleControl> out;
  for (const auto& item : layout_.items) {
    switch (item.control) {
      case Control::cancel: out.push_back({ATK_ROLE_PUSH_BUTTON, "Cancel area selection", item.frame}); break;
      case Control::fullScreen:
        out.push_back(
            {ATK_ROLE_PUSH_BUTTON, screenshot ? "Capture the whole display" : "Record the whole display", item.frame});
        break;
      case Control::segment:
        // Segment numbers and AspectRatioOption values must run in the same order: the cast here
        // marks the chosen one, and press() casts back the other way.
        out.push_back({ATK_ROLE_RADIO_BUTTON, item.text, item.frame, true, item.segment == static_cast<int>(aspect_)});
        break;
      case Control::width: out.push_back({ATK_ROLE_ENTRY, "Width in pixels", item.frame, enabled_}); break;
      case Control::height: out.push_back({ATK_ROLE_ENTRY, "Height in pixels", item.frame, enabled_}); break;
      case Control::clipboard:
        out.push_back({ATK_ROLE_PUSH_BUTTON, "Copy the selection to the clipboard", item.frame, enabled_});
        break;
      case Control::confirm:
        out.push_back({ATK_ROLE_PUSH_BUTTON,
                       screenshot ? "Capture the selected area" : "Start recording the selected area", item.frame,
                       enabled_});
        break;
      // The sign between the two fields is only drawn, so it isn't announced as a control.
      case Control::times: break;
    }
  }
  return out;
}

Size SelectionControls::size() const {
  return layout_.size;
}

void SelectionControls::place(Point origin) {
  window_->move(origin);
}

void SelectionControls::show() {
  window_->show();
}

void SelectionControls::setControlsEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Disabling also ends typing, otherwise editing() would stay true and key() would go on taking
  // keys for a field that can't be pressed. The typed text stays until the next showPixelSize().
  if (!enabled) editing_ = -1;
  window_->redraw();
}

void SelectionControls::showPixelSize(std::optional<std::int64_t> width, std::optional<std::int64_t> height) {
  // Sizes can arrive while the user types; writing them now would replace a half-typed number, so
  // they are dropped, not kept for later.
  if (editing()) return;
  fields_[0] = width ? std::to_string(*width) : std::string();
  fields_[1] = height ? std::to_string(*height) : std::string();
  window_->redraw();
}

void SelectionControls::setAspect(AspectRatioOption aspect) {
  aspect_ = aspect;
  window_->redraw();
}

bool SelectionControls::key(const PanelWindow::KeyEvent& e) {
  if (!editing()) return false;
  // Bound to the field that is active on entry. Tab changes editing_ but not this reference, which
  // is harmless because that case doesn't touch the text.
  std::string& text = fields_[editing_];
  switch (e.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: commit(); return true;
    // Flips between the two fields: 1 - 0 is 1 (height) and 1 - 1 is 0 (width). The text of both
    // is kept, and nothing is reported until Return.
    case GDK_KEY_Tab: editing_ = 1 - editing_; break;
    case GDK_KEY_BackSpace:
      if (!text.empty()) text.pop_back();
      break;
    // Left to the caller, with the field still being edited.
    case GDK_KEY_Escape: return false;
    default:
      // Keys without text and Ctrl combinations are handed back, so the owner's shortcuts still
      // work during typing. Other characters are added unfiltered; parseTypedSize() judges them at
      // commit.
      if (e.characters.empty() || e.control()) return false;
      text += e.characters;
      break;
  }
  window_->redraw();
  return true;
}

void SelectionControls::commit() {
  // Typing must end before the callback runs: the owner may answer with showPixelSize(), which
  // does nothing while editing() is true. Both fields are reported, even if only one was changed.
  editing_ = -1;
  window_->redraw();
  if (actions_.size) actions_.size(parseTypedSize(fields_[0]), parseTypedSize(fields_[1]));
}

// The first item whose frame holds the point decides, and its case returns, so only a press that
// hits no item gets past the loop. The callbacks called here are not checked for being set, unlike
// size, pointerMoved and pointerReleased, so the owner must supply them.
void SelectionControls::press(Point p) {
  for (const auto& item : layout_.items) {
    if (!contains(item.frame, p)) continue;
    switch (item.control) {
      case Control::cancel: actions_.cancel(); return;
      case Control::fullScreen: actions_.fullScreen(); return;
      case Control::segment: actions_.aspect(static_cast<AspectRatioOption>(item.segment)); return;
      case Control::width:
      case Control::height:
        if (enabled_) {
          editing_ = item.control == Control::width ? 0 : 1;
          window_->redraw();
        }
        return;
      case Control::clipboard:
        if (enabled_) actions_.clipboard();
        return;
      case Control::confirm:
        if (enabled_) actions_.confirm();
        return;
      case Control::times: return;
    }
  }
  // A press elsewhere ends the typing without a change.
  if (editing()) {
    editing_ = -1;
    window_->redraw();
  }
}

void SelectionControls::paint(cairo_t* cr, Size size) {
  roundedRect(cr, Rect{0, 0, size.width, size.height}, 14);
  setColour(cr, Colour{0.13, 0.13, 0.14, 0.92});
  cairo_fill(cr);
  const auto segments = kSegments;
  for (const auto& item : layout_.items) {
    const Rect& f = item.frame;
    switch (item.control) {
      case Control::cancel:
      case Control::fullScreen:
      case Control::clipboard:
      case Control::confirm: {
        // Cancel and Full Screen work without a selection, so they never look dimmed; this must
        // match the enabled_ checks in press().
        const bool active = item.control == Control::cancel || item.control == Control::fullScreen || enabled_;
        roundedRect(cr, f, 6);
        setColour(cr, item.control == Control::confirm && active ? kAccent : white(active ? 0.14 : 0.06));
        cairo_fill(cr);
        drawTextCentred(cr, item.text, selectionButtonText(), f, white(active ? 0.95 : 0.35));
        break;
      }
      case Control::segment: {
        const bool first = item.segment == 0;
        const bool last = item.segment == segments - 1;
        // The segments form one joined bar: with kSegments at 5, segment 0 rounds one end, segment
        // 4 the other, and 1 to 3 stay square. A change in the number of segments laid out needs
        // the same change in kSegments.
        roundedRect(cr, f, first ? 6 : 0, last ? 6 : 0, last ? 6 : 0, first ? 6 : 0);
        const bool selected = static_cast<int>(aspect_) == item.segment;
        setColour(cr, selected ? white(0.3) : white(0.1));
        cairo_fill(cr);
        drawTextCentred(cr, item.text, selectionButtonText(), f, white(0.9));
        break;
      }
      case Control::width:
      case Control::height: {
        const int field = item.control == Control::width ? 0 : 1;
        roundedRect(cr, f, 6);
        setColour(cr, black(0.35));
        // Keeps the path so that the stroke below outlines the same shape.
        cairo_fill_preserve(cr);
        setColour(cr, editing_ == field ? kAccent : white(0.15));
        cairo_set_line_width(cr, editing_ == field ? 2 : 1);
        cairo_stroke(cr);
        const std::string& text = fields_[field];
        // An idle empty field shows the item's own text as a faint placeholder. While it is
        // edited, a bar stands in for the caret: "1280" is shown as "1280|", and an empty field as
        // "|" alone.
        const std::string shown = text.empty() && editing_ != field ? item.text : text + (editing_ == field ? "|" : "");
        drawTextCentred(cr, shown, selectionFieldText(), f,
                        white(text.empty() && editing_ != field ? 0.35
                              : enabled_                        ? 0.95
                                                                : 0.5));
        break;
      }
      case Control::times: drawTextCentred(cr, item.text, selectionButtonText(), f, white(0.55)); break;
    }
  }
}

}  // namespace kovane::native::panels::gtk
