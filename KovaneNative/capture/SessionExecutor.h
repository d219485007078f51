#pragma once

// A recording's own thread ("kovane-session") and the timers that run on it. What runs here runs
// one piece at a time, so the state only this thread touches needs no lock. stop() cancels every
// timer, lets the piece under way finish and joins the thread: nothing posted or timed runs after
// it returns, which is what lets its owner release what those pieces use.

#include <chrono>
#include <functional>
#include <memory>

namespace kovane::native::capture {

class SessionExecutor {
 public:
  SessionExecutor();
  ~SessionExecutor();
  SessionExecutor(const SessionExecutor&) = delete;
  SessionExecutor& operator=(const SessionExecutor&) = delete;

  // Runs `work` on the thread, later; false (and `work` dropped) once stopped.
  bool post(std::function<void()> work);
  // Runs `work` on the thread and waits for it (at once when called from the thread); false once
  // stopped.
  bool run(const std::function<void()>& work);
  // Calls `tick` on the thread every interval, the first an interval from now, each next one an
  // interval after the previous deadline (the beat does not drift with the work), until stop().
  void every(std::chrono::nanoseconds interval, std::function<void()> tick);
  // Returns once nothing runs on the thread any more; later calls do nothing. Never from the
  // thread itself.
  void stop();

  bool onThread() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::capture
