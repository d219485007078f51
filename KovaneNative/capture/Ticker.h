#pragma once

// Calls a function at a steady beat on a thread of its own until it is stopped: the first call one
// interval after the start, each next one an interval after the previous deadline (so the beat does
// not drift with the work done). Stopping waits for a call under way.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kovane::native::capture {

class Ticker {
 public:
  // `name` names the thread (at most 15 characters).
  Ticker(std::string name, std::chrono::nanoseconds interval, std::function<void()> tick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Returns once no call runs any more; later calls do nothing. Never from the tick itself.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::capture
