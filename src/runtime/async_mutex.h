#pragma once

// A mutual-exclusion lock that a task may hold across awaits, built on a one-slot channel:
// sending fills the slot (lock), receiving empties it (unlock). Waiters queue in order.

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/thread_pool.hpp>

#include "runtime/runtime.h"

namespace kovane::runtime {

class AsyncMutex {
 public:
  class Guard {
   public:
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_) owner_->unlock();
    }

   private:
    AsyncMutex* owner_;
  };

  AsyncMutex() : slot_(task_pool().get_executor(), 1) {}

  Task<Guard> lock() {
    co_await slot_.async_send(asio::error_code{}, true, asio::use_awaitable);
    co_return Guard(this);
  }

  // Takes the lock only when it is free at once.
  std::optional<Guard> try_lock() {
    if (slot_.try_send(asio::error_code{}, true)) return Guard(this);
    return std::nullopt;
  }

 private:
  void unlock() {
    slot_.try_receive([](asio::error_code, bool) {});
  }

  // The message carries a dummy flag: Asio 1.22 cannot tell the traits of void(error_code) apart.
  asio::experimental::concurrent_channel<void(asio::error_code, bool)> slot_;
};

}  // namespace kovane::runtime
