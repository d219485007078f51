#pragma once

#include <string>

namespace kovane::native::render {

// A key label as shown at one instant: its text and its fade (0...1).
struct VisibleLabel {
  std::string text;
  double opacity = 1;
  friend bool operator==(const VisibleLabel&, const VisibleLabel&) = default;
};

}  // namespace kovane::native::render
