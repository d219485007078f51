#pragma once

// A process-wide slot for state registered once with the running application (the tray record,
// the shortcut registry): the first registration stays, later ones are dropped.

#include <memory>
#include <mutex>

namespace kovane::platform {

template <class T>
class StateSlot {
 public:
  // False (and the value dropped) when the slot is already filled.
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }

  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace kovane::platform
