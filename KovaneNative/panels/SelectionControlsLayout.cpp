/*
 * Builds the control row by moving one x position from left to right: each control is placed there
 * and x moves on by its width, while gaps are added separately. Text widths come from the caller's
 * measure function with the button style, so they fit only when the texts are drawn in that style.
 */
#include "panels/SelectionControlsLayout.h"

#include <algorithm>
#include <array>

namespace kovane::native::panels {
namespace {

constexpr double kPadX = 14;
constexpr double kPadY = 10;
constexpr double kSpacing = 12;
constexpr double kControl = 32;
constexpr double kField = 58;
constexpr std::array<std::string_view, 5> kAspects{"Free", "16:9", "4:3", "1:1", "9:16"};

}  // namespace

TextStyle selectionButtonText() {
  return TextStyle{13, false, false, 0};
}

TextStyle selectionFieldText() {
  return TextStyle{11, true, true, 0};
}

SelectionControlsLayout layoutSelectionControls(SelectionPurpose purpose, const MeasureText& measure) {
  using C = SelectionControl;
  SelectionControlsLayout out;
  double x = kPadX;
  auto add = [&](C control, std::string text, double width, int segment = 0) {
    out.items.push_back(SelectionControlItem{control, Rect{x, kPadY, width, kControl}, std::move(text), segment});
    x += width;
  };
  auto button = [&](C control, std::string text) {
    // Measured before the text is moved into add; the 24 is the padding of both sides together.
    const double width = measure(text, selectionButtonText()).width + 24;
    add(control, std::move(text), width);
    x += kSpacing;
  };
  button(C::cancel, "Cancel");
  button(C::fullScreen, "Full Screen");
  for (std::size_t i = 0; i < kAspects.size(); ++i) {
    // No spacing is added between segments, so they touch and form one strip.
    add(C::segment, std::string(kAspects[i]), measure(kAspects[i], selectionButtonText()).width + 16,
        static_cast<int>(i));
  }
  x += kSpacing;
  add(C::width, "W", kField);
  x += kSpacing;
  add(C::times, "×", measure("×", selectionButtonText()).width);
  x += kSpacing;
  add(C::height, "H", kField);
  x += kSpacing;
  if (purpose == SelectionPurpose::screenshot) button(C::clipboard, "Clipboard");
  button(C::confirm, purpose == SelectionPurpose::screenshot ? "Capture" : "Start Recording");
  // The last button left 12 points of spacing behind it; this turns them into the 14 of right
  // padding.
  x += kPadX - kSpacing;
  out.size = Size{std::max(320.0, std::ceil(x)), std::max(44.0, kControl + 2 * kPadY)};
  return out;
}

}  // namespace kovane::native::panels
