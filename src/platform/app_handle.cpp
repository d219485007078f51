/*
 * Keeps one process-wide, non-owning pointer in an atomic; release store and acquire load publish
 * the handle's earlier setup to readers.
 */
#include "platform/app_handle.h"

#include <atomic>

namespace kovane::platform {
namespace {
std::atomic<shell::AppHandle*> g_handle{nullptr};
}

shell::AppHandle* app_handle() { return g_handle.load(std::memory_order_acquire); }

void set_app_handle(shell::AppHandle* handle) { g_handle.store(handle, std::memory_order_release); }

}  // namespace kovane::platform
