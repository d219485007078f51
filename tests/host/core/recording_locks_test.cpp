#include "core/recording_locks.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "support/pace.h"

namespace kovane {
namespace {

using namespace std::chrono_literals;

runtime::Task<void> hold(RecordingLocks& locks, std::string id, std::atomic<bool>& entered,
                         const std::atomic<bool>& release) {
  auto guard = co_await locks.lock(std::move(id));
  entered = true;
  while (!release) std::this_thread::sleep_for(5ms);
}

// Whether a holder of `second` gets in while `first` is held; both are let go in the end.
bool enters_while_held(RecordingLocks& locks, const std::string& first, const std::string& second) {
  std::atomic<bool> first_in{false}, second_in{false}, release{false};
  std::thread one([&] { runtime::block_on(hold(locks, first, first_in, release)); });
  while (!first_in) std::this_thread::sleep_for(5ms);
  std::thread two([&] { runtime::block_on(hold(locks, second, second_in, release)); });
  kovane::testing::wait_until([&] { return second_in.load(); }, 500ms, 10ms);
  const bool got_in = second_in;
  release = true;
  one.join();
  two.join();
  EXPECT_TRUE(second_in);  // a waiter gets in once the lock is let go
  return got_in;
}

TEST(RecordingLocks, OneRecordingsRewritesTakeTurnsAndOthersRunFreely) {
  RecordingLocks locks;
  EXPECT_FALSE(enters_while_held(locks, "a", "a"));
  EXPECT_TRUE(enters_while_held(locks, "a", "b"));
  // The lock of a recording nobody holds any more is made afresh and still excludes.
  EXPECT_FALSE(enters_while_held(locks, "a", "a"));
}

}  // namespace
}  // namespace kovane
