// Work for the main thread, posted from another thread while nothing turns the main loop (as while
// the setup hook runs, before the loop starts), waits for the loop: run on the posting thread it
// would touch windows off the main thread, and a link handed over by a second launch would reach
// the program before its link listener exists.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// The page's answers and events go out through one of these: however many ask before the loop
// turns, the work runs once, ahead of ordinary posted work, and never on the asking thread.
TEST(MainThread, UrgentWorkRunsOnceForTheRequestsBeforeItAndAheadOfPostedWork) {
  mark_main_thread();
  std::vector<std::string> ran;
  UrgentMainTask task([&] { ran.push_back("urgent"); });
  std::thread poster([&] { post_to_main([&] { ran.push_back("posted"); }); });
  poster.join();
  std::thread asker([&] {
    for (int i = 0; i < 3; ++i) task.request();
  });
  asker.join();
  task.request();
  EXPECT_TRUE(ran.empty()) << "urgent work ran on the thread that asked for it";

  while (ran.size() < 2) g_main_context_iteration(nullptr, TRUE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"urgent", "posted"}));

  // A request after the run needs a run of its own.
  task.request();
  while (ran.size() < 3) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran.back(), "urgent");

  // Gone before the loop turns: it never runs.
  bool late = false;
  {
    UrgentMainTask gone([&] { late = true; });
    gone.request();
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(late);
}

}  // namespace
}  // namespace kovane::shell
