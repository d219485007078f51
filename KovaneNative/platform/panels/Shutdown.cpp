/*
 * Keeps a table of callbacks under one lock and runs those still registered when the process
 * exits.
 */
#include "platform/panels/Shutdown.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace kovane::native::panels::gtk {
namespace {

// Kept for the life of the process: the exit handler runs after static objects may have gone.
std::mutex& registeredLock() {
  static auto* lock = new std::mutex();
  return *lock;
}
std::map<std::uint64_t, std::function<void()>>& registered() {
  static auto* cancels = new std::map<std::uint64_t, std::function<void()>>();
  return *cancels;
}

void cancelAll() {
  std::map<std::uint64_t, std::function<void()>> pending;
  {
    // The table is emptied under the lock but the callbacks run after its release, so one that
    // calls forgetAtExit() doesn't deadlock.
    std::lock_guard guard(registeredLock());
    pending = std::exchange(registered(), {});
  }
  for (auto& [token, cancel] : pending) cancel();
}

}  // namespace

std::uint64_t cancelAtExit(std::function<void()> cancel) {
  // The static installs the exit handler once, at the first registration.
  static const bool installed = std::atexit(cancelAll) == 0;
  (void)installed;
  static std::uint64_t next = 0;
  std::lock_guard guard(registeredLock());
  registered().emplace(++next, std::move(cancel));
  return next;
}

void forgetAtExit(std::uint64_t token) {
  std::lock_guard guard(registeredLock());
  registered().erase(token);
}

}  // namespace kovane::native::panels::gtk
