// The session's own thread: its timers beat until it stops, nothing runs on it afterwards, and a
// caller waiting for work that will never run hears so instead of waiting for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/SessionExecutor.h"

namespace kovane::native::capture {
namespace {

TEST(SessionExecutor, TimersBeatUntilStopAndNothingRunsAfter) {
  SessionExecutor executor;
  std::atomic<int> ticks{0};
  std::atomic<bool> afterStop{false};
  executor.every(std::chrono::milliseconds(5), [&] { ++ticks; });
  while (ticks < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool onThread = false;
  EXPECT_TRUE(executor.run([&] { onThread = executor.onThread(); }));
  EXPECT_TRUE(onThread);
  executor.stop();
  const int seen = ticks;
  EXPECT_FALSE(executor.post([&] { afterStop = true; }));
  EXPECT_FALSE(executor.run([&] { afterStop = true; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ticks, seen);
  EXPECT_FALSE(afterStop);
  executor.stop();
}

TEST(SessionExecutor, AWaiterHearsWhenItsWorkIsLetGoByTheStop) {
  SessionExecutor executor;
  std::atomic<bool> blocking{true};
  std::atomic<bool> started{false};
  // The thread is held up, so the waiter's work is still queued when the stop comes.
  executor.post([&] {
    started = true;
    while (blocking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> asking{false};
  std::atomic<bool> ran{false};
  std::atomic<int> answer{-1};
  std::jthread waiter([&] {
    asking = true;
    answer = executor.run([&] { ran = true; }) ? 1 : 0;
  });
  while (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Most often the waiter's work is queued by now; when it comes after the stop instead it is
  // refused, and the waiter must hear that just the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::jthread stopper([&] { executor.stop(); });
  // The held-up piece ends only once the stop is in force, so the queued work can never run.
  while (executor.post([] {})) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  blocking = false;
  stopper.join();
  waiter.join();
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kovane::native::capture
