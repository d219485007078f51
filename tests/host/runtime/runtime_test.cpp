/*
 * Checks how coroutines hand blocking work to another thread and how they take turns on a lock.
 * block_on() drives a task to its end from the test thread, run_blocking() moves a plain function
 * to a worker and brings back its value or error, and AsyncMutex keeps its guard across a
 * co_await.
 */
#include "runtime/runtime.h"

#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/async_mutex.h"

namespace kovane::runtime {
namespace {

TEST(RunBlocking, CarriesCapturedValuesAndResultsAcrossThePools) {
  std::string text(200, 'x');  // longer than the small-string buffer
  nlohmann::json doc{{"key", std::string(100, 'y')}, {"list", {1, 2, 3}}};
  auto result = block_on([](std::string text, nlohmann::json doc) -> Task<AppResult<std::string>> {
    // Named first: a closure built inside the co_await expression is destroyed twice by g++ 12.
    auto work = [text, doc]() -> AppResult<std::string> {
      return text + doc.at("key").get<std::string>() + std::to_string(doc.at("list").size());
    };
    auto on_pool = co_await run_blocking(std::move(work));
    co_return on_pool;
  }(text, doc));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, text + std::string(100, 'y') + "3");
}

TEST(RunBlocking, RunsOffTheCallingThreadAndTurnsFaultsIntoErrors) {
  auto caller_and_worker = block_on([]() -> Task<std::pair<std::thread::id, AppResult<std::thread::id>>> {
    auto caller = std::this_thread::get_id();
    // Only the closure's result crosses back, wrapped in an AppResult even though the closure
    // returns a plain id.
    auto worker = co_await run_blocking([] { return std::this_thread::get_id(); });
    co_return std::pair{caller, worker};
  }());
  ASSERT_TRUE(caller_and_worker.second);
  EXPECT_NE(caller_and_worker.first, *caller_and_worker.second);

  // The exception's own text, "boom", does not reach the caller, who gets a fixed message.
  auto fault = block_on(run_blocking([]() -> int { throw std::runtime_error("boom"); }));
  ASSERT_FALSE(fault);
  EXPECT_EQ(fault.error().code, AppErrorCode::Internal);
  EXPECT_EQ(fault.error().message, "A background task failed unexpectedly.");

  // A closure that already returns an AppResult is not wrapped a second time, so its error arrives
  // unchanged.
  auto passed_through =
      block_on(run_blocking([]() -> AppResult<int> { return std::unexpected(AppError::not_found("The x")); }));
  ASSERT_FALSE(passed_through);
  EXPECT_EQ(passed_through.error().code, AppErrorCode::NotFound);
}

TEST(AsyncMutex, SerialisesHoldersAcrossAwaits) {
  AsyncMutex mutex;
  // Plain integers are enough, as both counters change only while the lock is held.
  int inside = 0;
  int most = 0;
  // The coroutines reach these references through the closure, so it has to outlive them; the
  // get() calls below wait for that.
  auto holder = [&]() -> Task<void> {
    auto guard = co_await mutex.lock();
    ++inside;
    most = std::max(most, inside);
    // Suspends while holding the lock, which gives the other holders a chance to enter if it
    // failed to keep them out.
    co_await run_blocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    --inside;
  };
  std::vector<std::future<void>> done;
  for (int i = 0; i < 6; ++i) done.push_back(asio::co_spawn(task_pool(), holder(), asio::use_future));
  for (auto& d : done) d.get();
  EXPECT_EQ(most, 1);
  // The last guard is gone once its coroutine has ended, so the lock is free again.
  EXPECT_TRUE(mutex.try_lock().has_value());
}

}  // namespace
}  // namespace kovane::runtime
