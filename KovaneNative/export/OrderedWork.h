#pragma once

// One step run on a few threads of its own, its results handed back in the order the items were
// put: a writer that must see frames in order (a GIF's palette, its encoder) keeps the costly
// per-frame work (scaling into colours, mapping onto the palette) off its own thread. Each thread
// has its own step, made once on that thread, so a step may keep state (a scaler, a filter graph).
// One owner thread puts and takes; it keeps the number of items in flight bounded by taking
// before it puts more. The destructor stops and joins every thread.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/NativeError.h"

namespace kovane::native {

template <class In, class Out>
class OrderedWork {
 public:
  using Step = std::function<NativeResult<Out>(In&)>;

  OrderedWork(int threads, std::function<Step()> makeStep) {
    for (int i = 0; i < std::max(threads, 1); ++i) {
      threads_.emplace_back([this, makeStep] { run(makeStep()); });
    }
  }
  ~OrderedWork() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    threads_.clear();  // jthreads join
  }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  void put(In item) {
    {
      std::lock_guard guard(lock_);
      slots_.push_back(Slot{std::move(item), std::nullopt});
    }
    changed_.notify_all();
  }
  std::size_t inFlight() const {
    std::lock_guard guard(lock_);
    return slots_.size();
  }
  // The result of the oldest item put; call only while something is in flight.
  NativeResult<Out> take() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return slots_.front().result.has_value(); });
    NativeResult<Out> result = std::move(*slots_.front().result);
    slots_.pop_front();
    --started_;
    return result;
  }

 private:
  struct Slot {
    In item;
    std::optional<NativeResult<Out>> result;
  };

  void run(Step step) {
    std::unique_lock guard(lock_);
    while (true) {
      changed_.wait(guard, [&] { return stopping_ || started_ < slots_.size(); });
      if (stopping_) return;
      // Slots only leave from the front, and only once done, so this one stays where it is.
      Slot& slot = slots_[started_++];
      guard.unlock();
      NativeResult<Out> result = step(slot.item);
      guard.lock();
      slot.result = std::move(result);
      changed_.notify_all();
    }
  }

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Slot> slots_;
  std::size_t started_ = 0;  // slots from the front that a thread has taken
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace kovane::native
