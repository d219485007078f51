#pragma once

// Escape pressed anywhere on the desktop, whichever window has the keyboard: XInput 2 raw key
// events on the root window of a connection of its own, read on the main loop. Main thread only.

#include <functional>
#include <memory>

namespace kovane::native::panels::gtk {

class EscapeWatcher {
 public:
  // Calls `onEscape` on the main thread for every Escape press; watches nothing when the display
  // offers no XInput 2.
  explicit EscapeWatcher(std::function<void()> onEscape);
  ~EscapeWatcher();
  EscapeWatcher(const EscapeWatcher&) = delete;
  EscapeWatcher& operator=(const EscapeWatcher&) = delete;

  bool watching() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::panels::gtk
