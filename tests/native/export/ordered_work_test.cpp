// The GIF writer's worker threads hand results back in the order the items were put, whichever
// finishes first, each thread with state of its own; a failure comes back in its item's place.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "export/OrderedWork.h"

namespace kovane::native {
namespace {

TEST(OrderedWork, ResultsComeBackInTheOrderTheItemsWerePut) {
  std::atomic<int> steps = 0;
  OrderedWork<int, int> work(4, [&steps] {
    ++steps;
    return [](int& item) -> NativeResult<int> {
      // Later items take less time, so they finish before the ones put ahead of them.
      std::this_thread::sleep_for(std::chrono::milliseconds(20 - item % 20));
      if (item == 13) return std::unexpected(NativeError(ErrorCode::exportFailed, "thirteen"));
      return item * item;
    };
  });
  std::vector<int> results;
  std::vector<int> failed;
  auto takeOne = [&] {
    const int at = static_cast<int>(results.size() + failed.size());
    auto done = work.take();
    if (done) {
      results.push_back(*done);
    } else {
      failed.push_back(at);
    }
  };
  for (int i = 0; i < 40; ++i) {
    while (work.inFlight() >= 8) takeOne();
    work.put(i);
  }
  while (work.inFlight() > 0) takeOne();
  EXPECT_EQ(steps.load(), 4);  // one step a thread
  EXPECT_EQ(failed, std::vector<int>{13});
  ASSERT_EQ(results.size(), 39u);
  for (int i = 0, r = 0; i < 40; ++i) {
    if (i == 13) continue;
    EXPECT_EQ(results[static_cast<std::size_t>(r++)], i * i) << i;
  }
}

TEST(OrderedWork, StopsWithItemsStillInFlight) {
  {
    OrderedWork<int, int> work(2, [] {
      return [](int& item) -> NativeResult<int> {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return item;
      };
    });
    for (int i = 0; i < 10; ++i) work.put(i);
    auto first = work.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 0);
  }  // the destructor stops the threads and joins them with items left
}

}  // namespace
}  // namespace kovane::native
