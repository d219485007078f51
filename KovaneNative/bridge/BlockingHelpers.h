#pragma once

// Four helpers that let a native method be straight-line blocking code while its work runs where
// it must: onMain (main-thread work), awaitCallback (main-thread work that finishes through a
// completion), runBlocking (work on a task thread of its own) and blockingWait, which keeps the
// main loop turning when the main thread is the one waiting. None has a time limit.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>
#include <type_traits>

#include "bridge/MainThread.h"
#include "bridge/NativeError.h"

namespace kovane::native {

// One hand-over of a signal from the working thread to the waiting one.
class Semaphore {
 public:
  void signal() {
    semaphore_.release();
    MainThread::wake();
  }
  bool tryWait() { return semaphore_.try_acquire(); }
  void wait() { semaphore_.acquire(); }

 private:
  std::counting_semaphore<> semaphore_{0};
};

// The outcome of one piece of work, carried from the thread that did it to the one that waits.
// The signal orders the store before the read; a second store replaces the first.
template <class T>
class ResultBox {
 public:
  using Outcome = NativeResult<T>;

  void store(Outcome outcome) {
    std::lock_guard guard(mutex_);
    value_ = std::move(outcome);
  }
  std::optional<Outcome> take() {
    std::lock_guard guard(mutex_);
    return std::move(value_);
  }

 private:
  std::mutex mutex_;
  std::optional<Outcome> value_;
};

// Waits for one signal; on the main thread it runs the main loop in slices meanwhile.
inline void blockingWait(Semaphore& semaphore) {
  if (!MainThread::isCurrent()) return semaphore.wait();
  if (semaphore.tryWait()) return;
  do {
    MainThread::runOnce();
  } while (!semaphore.tryWait());
}

namespace detail {

// Runs work that returns NativeResult<T>, turning a thrown library error into a platform error.
template <class T, class F>
NativeResult<T> capture(F& work) {
  try {
    return work();
  } catch (...) {
    return std::unexpected(NativeError::fromCurrentException());
  }
}

template <class T>
NativeResult<T> unwrap(std::optional<NativeResult<T>> outcome, const char* emptyMessage) {
  if (!outcome) return fail(ErrorCode::internal, emptyMessage);
  return std::move(*outcome);
}

template <class F>
using ResultOf = typename std::invoke_result_t<F&>::value_type;

}  // namespace detail

// Runs work on the main thread and returns its outcome: inline when already there, otherwise
// posted to the main loop while this thread waits. Never hold a lock that main-thread code needs.
template <class F, class T = detail::ResultOf<F>>
NativeResult<T> onMain(F work) {
  auto box = std::make_shared<ResultBox<T>>();
  if (MainThread::isCurrent()) {
    box->store(detail::capture<T>(work));
  } else {
    auto done = std::make_shared<Semaphore>();
    MainThread::post([box, done, work = std::move(work)]() mutable {
      box->store(detail::capture<T>(work));
      done->signal();
    });
    done->wait();
  }
  return detail::unwrap<T>(box->take(), "main-thread work produced no result");
}

// Starts work on the main thread that calls its completion once, later, from any thread; waits
// for that call. The start is given std::function<void(NativeResult<T>)>.
template <class T, class Start>
NativeResult<T> awaitCallback(Start start) {
  auto box = std::make_shared<ResultBox<T>>();
  auto done = std::make_shared<Semaphore>();
  std::function<void(NativeResult<T>)> completion = [box, done](NativeResult<T> outcome) {
    box->store(std::move(outcome));
    done->signal();
  };
  auto begin = [start = std::move(start), completion]() mutable {
    try {
      start(completion);
    } catch (...) {
      completion(std::unexpected(NativeError::fromCurrentException()));
    }
  };
  if (MainThread::isCurrent()) {
    begin();
  } else {
    MainThread::post(std::move(begin));
  }
  blockingWait(*done);
  return detail::unwrap<T>(box->take(), "callback produced no result");
}

// Runs work on a thread of its own, detached from the caller, and waits for its outcome.
template <class F, class T = detail::ResultOf<F>>
NativeResult<T> runBlocking(F work) {
  auto box = std::make_shared<ResultBox<T>>();
  auto done = std::make_shared<Semaphore>();
  std::thread([box, done, work = std::move(work)]() mutable {
    box->store(detail::capture<T>(work));
    done->signal();
  }).detach();
  blockingWait(*done);
  return detail::unwrap<T>(box->take(), "async operation produced no result");
}

}  // namespace kovane::native
