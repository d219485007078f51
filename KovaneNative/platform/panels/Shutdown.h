#pragma once

// Panels a bridge call waits on (area selection, colour picking, countdown) must answer before the
// process ends, or the waiting thread would never be let go. Each keeps its caller's answer in a
// OnceAnswer, which the panel gives as it ends and the process's exit gives (Cancelled) if the
// panel is still up then. The exit runs on whatever thread exits, with no main loop turning: it
// gives the answer and touches nothing of GTK.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "bridge/NativeError.h"

namespace kovane::native::panels::gtk {

// A waiting caller's answer, given once, from any thread.
template <class T>
class OnceAnswer {
 public:
  using Completion = std::function<void(NativeResult<T>)>;
  explicit OnceAnswer(Completion completion) : completion_(std::move(completion)) {}

  void give(NativeResult<T> outcome) {
    Completion completion;
    {
      std::lock_guard guard(lock_);
      completion = std::exchange(completion_, nullptr);
    }
    if (completion) completion(std::move(outcome));
  }

 private:
  std::mutex lock_;
  Completion completion_;
};

// `cancel` must not touch GTK (see above). The token forgets the registration.
std::uint64_t cancelAtExit(std::function<void()> cancel);
void forgetAtExit(std::uint64_t token);

// Gives the answer Cancelled with `message` at the process's exit, unless forgotten first.
template <class T>
std::uint64_t answerAtExit(std::shared_ptr<OnceAnswer<T>> answer, std::string message) {
  return cancelAtExit([answer = std::move(answer), message = std::move(message)] {
    answer->give(fail(ErrorCode::cancelled, message));
  });
}

}  // namespace kovane::native::panels::gtk
