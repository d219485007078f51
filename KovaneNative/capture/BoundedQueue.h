#pragma once

// The hand-over between two stages of a media pipeline: a queue of fixed capacity. A real-time
// producer never waits (tryPush says whether there was room, so a full queue is a counted drop at
// the producer); a stage inside the pipeline may wait for room (push). The consumer waits for an
// item or for the queue to close. Any threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace kovane::native::capture {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  bool hasRoom() const {
    std::lock_guard guard(lock_);
    return !closed_ && items_.size() < capacity_;
  }

  // False (and the item untouched) when full or closed.
  bool tryPush(T& item) {
    {
      std::lock_guard guard(lock_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  // Waits for room; false (and the item untouched) once the queue is closed.
  bool push(T& item) {
    {
      std::unique_lock guard(lock_);
      room_.wait(guard, [&] { return closed_ || items_.size() < capacity_; });
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  // The next item; none once the queue is closed and empty.
  std::optional<T> pop() {
    std::optional<T> item;
    {
      std::unique_lock guard(lock_);
      ready_.wait(guard, [&] { return !items_.empty() || closed_; });
      if (items_.empty()) return std::nullopt;
      item.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    room_.notify_one();
    return item;
  }

  // No more pushes; pop hands out what is left, then none.
  void close() {
    {
      std::lock_guard guard(lock_);
      closed_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
  }
  // Closes and throws away what is left.
  void discard() {
    std::deque<T> gone;
    {
      std::lock_guard guard(lock_);
      closed_ = true;
      gone.swap(items_);
    }
    ready_.notify_all();
    room_.notify_all();
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace kovane::native::capture
