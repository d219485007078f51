#pragma once

// Reads the page's large requests on a thread of its own. Reading a request of megabytes (an
// annotated picture on its way to be saved) takes the reader tens to hundreds of milliseconds,
// and on the main thread every answer, event and window behind it would wait as long.
//
// Threads: `submit` from any thread; the work runs on the intake's thread, in the order given.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kovane::shell {

// A request text from this size on is read by the intake; smaller ones cost the main thread less
// than the hand-over would.
inline constexpr std::size_t kIntakeMinimumBytes = 128 * 1024;

class IpcIntake {
 public:
  IpcIntake();
  // Work not yet started is dropped.
  ~IpcIntake();
  IpcIntake(const IpcIntake&) = delete;
  IpcIntake& operator=(const IpcIntake&) = delete;

  void submit(std::function<void()> work);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kovane::shell
