#include "platform/panels/Shutdown.h"

#include <cstdlib>
#include <map>

namespace kovane::native::panels::gtk {
namespace {

std::map<std::uint64_t, std::function<void()>>& registered() {
  static auto* cancels = new std::map<std::uint64_t, std::function<void()>>();
  return *cancels;
}

void cancelAll() {
  // Each cancel forgets itself; take them out first.
  auto pending = std::move(registered());
  registered().clear();
  for (auto& [token, cancel] : pending) cancel();
}

}  // namespace

std::uint64_t cancelAtExit(std::function<void()> cancel) {
  static const bool installed = std::atexit(cancelAll) == 0;
  (void)installed;
  static std::uint64_t next = 0;
  registered().emplace(++next, std::move(cancel));
  return next;
}

void forgetAtExit(std::uint64_t token) {
  registered().erase(token);
}

}  // namespace kovane::native::panels::gtk
