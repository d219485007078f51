/*
 * Holds the process's one Core and the work that waits for setup, both guarded by a single mutex.
 * begin_setup opens the queue; finish_setup closes it and runs what has gathered.
 */
#include "lib/state.h"

#include <mutex>
#include <vector>

namespace kovane {
namespace {
std::mutex g_mutex;
CoreRef g_core;
bool g_setting_up = false;
std::vector<std::function<void()>> g_waiting;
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

void begin_setup() {
  std::lock_guard lock(g_mutex);
  g_setting_up = true;
}

void finish_setup() {
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard lock(g_mutex);
    g_setting_up = false;
    // Taken out under the lock but run after it, since work calling core_state or after_setup
    // would lock the non-recursive mutex again.
    waiting.swap(g_waiting);
  }
  // In the order they came.
  for (auto& work : waiting) work();
}

void after_setup(std::function<void()> work) {
  {
    std::lock_guard lock(g_mutex);
    if (g_setting_up) {
      g_waiting.push_back(std::move(work));
      return;
    }
  }
  work();
}

}  // namespace kovane
