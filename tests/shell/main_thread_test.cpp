// Work for the main thread, posted from another thread while nothing turns the main loop (as while
// the setup hook runs, before the loop starts), waits for the loop: run on the posting thread it
// would touch windows off the main thread, and a link handed over by a second launch would reach
// the program before its link listener exists.

#include <atomic>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/main_thread.h"

namespace kovane::shell {
namespace {

TEST(MainThread, WorkPostedFromAnotherThreadRunsOnlyWhenTheLoopTurns) {
  mark_main_thread();
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread poster([&] {
    post_to_main([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  poster.join();
  EXPECT_FALSE(ran.load()) << "the work ran on the thread that posted it";

  while (!ran.load()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // On the main thread itself the work runs at once.
  bool inline_ran = false;
  post_to_main([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran);
}

}  // namespace
}  // namespace kovane::shell
