#pragma once

// One key press as the platform's keyboard listener reports it, before it becomes a label.

#include <cstdint>
#include <string>

namespace kovane::native {

// The keys that have a label of their own, whatever the layout types with them.
enum class SpecialKey : std::uint8_t {
  none,
  returnKey,
  keypadEnter,
  tab,
  space,
  backspace,
  forwardDelete,
  escape,
  leftArrow,
  rightArrow,
  upArrow,
  downArrow,
  home,
  end,
  pageUp,
  pageDown,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  f13,
  f14,
  f15,
  f16,
  f17,
  f18,
  f19,
  f20,
};

struct KeyPress {
  SpecialKey special = SpecialKey::none;
  // What the key types with the current layout, Shift and the locks applied and Ctrl, Alt and Super
  // ignored (UTF-8; empty for keys that type nothing).
  std::string characters;
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  // The keyboard repeating a key that is held down.
  bool autorepeat = false;
};

}  // namespace kovane::native
