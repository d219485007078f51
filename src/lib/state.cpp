#include "lib/state.h"

#include <mutex>

namespace kovane {
namespace {
std::mutex g_mutex;
CoreRef g_core;
}  // namespace

bool manage_core(CoreRef core) {
  std::lock_guard lock(g_mutex);
  if (g_core) return false;
  g_core = std::move(core);
  return true;
}

CoreRef core_state() {
  std::lock_guard lock(g_mutex);
  return g_core;
}

}  // namespace kovane
