// Main-thread and blocking helpers against a real GLib main loop on the process's main thread.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/BlockingHelpers.h"
#include "invoke_support.h"

namespace kovane::native {
namespace {

// Runs the main loop on this (the main) thread until `body`, on a worker, has finished.
template <class Body>
void whileLoopRuns(Body body) {
  // Uses the default context, the one the main thread serves. The body runs on a worker so that
  // this thread stays free to answer its `onMain` calls. Capturing `body` by reference is sound
  // because the worker is joined before this function returns.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread worker([&] {
    body();
    // Quit from inside the loop, so a quit can never come before the loop has started.
    MainThread::post([loop] { g_main_loop_quit(loop); });
  });
  // Returns once the posted quit has run. Only then is the worker joined, and the loop is released
  // last because the quit callback holds a bare pointer to it.
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
}

TEST(MainThreadHelpers, OnMainRunsInlineOnTheMainThread) {
  // The tests rely on gtest running them on the process's main thread; this fails at once where
  // that does not hold.
  ASSERT_TRUE(MainThread::isCurrent());
  bool ran = false;
  auto result = onMain([&]() -> NativeResult<int> {
    ran = true;
    return 7;
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
}

TEST(MainThreadHelpers, OnMainFromAWorkerRunsOnTheMainThreadAndKeepsTheErrorCode) {
  const auto mainId = std::this_thread::get_id();
  // Starts as a failure, while `failed` starts as a success, so either one left unassigned by the
  // worker fails its check below. Both are read only after the join inside `whileLoopRuns`, so
  // they need no lock.
  NativeResult<std::thread::id> where = fail(ErrorCode::internal, "not run");
  NativeStatus failed;
  whileLoopRuns([&] {
    EXPECT_FALSE(MainThread::isCurrent());
    where = onMain([]() -> NativeResult<std::thread::id> { return std::this_thread::get_id(); });
    failed =
        onMain([]() -> NativeStatus { return fail(ErrorCode::invalidState, "A selection is already in progress"); });
  });
  ASSERT_TRUE(where);
  EXPECT_EQ(*where, mainId);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), NativeError(ErrorCode::invalidState, "A selection is already in progress"));
}

TEST(MainThreadHelpers, WorksPostedFromOneThreadRunInOrder) {
  std::vector<int> order;
  whileLoopRuns([&] {
    // The vector needs no lock, as the pushes all happen on the main thread. The quit is posted by
    // the same worker after these 50, so posting order also ensures that all of them have run
    // before the loop ends.
    for (int i = 0; i < 50; ++i) MainThread::post([&order, i] { order.push_back(i); });
  });
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(MainThreadHelpers, MainThreadWaitKeepsServingMainThreadWork) {
  // The main thread waits for a completion that a worker delivers only after its own main-thread
  // work has run: without the loop turning inside the wait this would never finish.
  std::atomic<bool> workerMainRan{false};
  auto result = awaitCallback<std::string>([&](auto completion) {
    // Detached, not joined: a join here would hold the main thread before its wait began, and the
    // worker's `onMain` could then never be served. `completion` is copied because the thread
    // outlives this lambda, while the flag by reference is written before the completion that ends
    // the wait.
    std::thread([&, completion] {
      auto inner = onMain([&]() -> NativeStatus {
        workerMainRan = true;
        return {};
      });
      completion(inner ? NativeResult<std::string>("picked") : std::unexpected(inner.error()));
    }).detach();
  });
  EXPECT_TRUE(workerMainRan);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "picked");
}

TEST(MainThreadHelpers, RunBlockingFromTheMainThreadMayUseTheMainThread) {
  // The nested `onMain` has to be answered while the main thread is still inside `runBlocking`.
  // The result is 1 when that work ran on the main thread and 0 when it ran elsewhere; its failure
  // is passed on.
  auto result = runBlocking([]() -> NativeResult<int> {
    auto onMainThread = onMain([]() -> NativeResult<bool> { return MainThread::isCurrent(); });
    if (!onMainThread) return std::unexpected(onMainThread.error());
    return *onMainThread ? 1 : 0;
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 1);
}

TEST(MainThreadHelpers, ThrownFailuresArriveAsPlatformErrors) {
  auto result = runBlocking([]() -> NativeResult<int> { throw std::runtime_error("the disk went away"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().origin, NativeError::Origin::platform);
  EXPECT_EQ(result.error().message, "the disk went away");

  // The starter throws without ever calling its completion, so the exception itself has to end the
  // wait, or it would last forever.
  auto callback = awaitCallback<int>([](auto) { throw std::runtime_error("no panel"); });
  ASSERT_FALSE(callback);
  EXPECT_EQ(callback.error().message, "no panel");
}

TEST(MainThreadHelpers, AlreadySignalledWaitOnTheMainThreadDoesNotTurnTheLoop) {
  bool posted = false;
  // Queued, not run on the spot, even though this is the main thread. The flag therefore turns
  // true only if something turns the loop, which a wait on an already signalled semaphore must not
  // do.
  MainThread::post([&] { posted = true; });
  Semaphore semaphore;
  semaphore.signal();
  blockingWait(semaphore);
  EXPECT_FALSE(posted);
  // Runs whatever is pending without blocking, until nothing is left. The queued callback refers
  // to the local `posted`, so it has to run before this test returns.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(posted);
}

TEST(MainThreadHelpers, EmptyBoxesGiveTheHelpersOwnMessages) {
  EXPECT_EQ(detail::unwrap<int>(std::nullopt, "callback produced no result").error(),
            NativeError(ErrorCode::internal, "callback produced no result"));
}

TEST(MainThreadHelpers, MainThreadMethodsCalledFromWorkersAnswerWhileTheLoopRuns) {
  std::string pinReply;
  std::string toolbarReply;
  whileLoopRuns([&] {
    // Expects no readable picture at this path: the failure text proves that the method ran and
    // answered from a worker. The toolbar call succeeds although this test has opened no toolbar.
    pinReply = testing::invoke("pin_image", {{"path", "/tmp/shot.png"}});
    toolbarReply = testing::invoke("update_toolbar", {{"state", "recording"}, {"microphone_enabled", true}});
  });
  EXPECT_EQ(testing::errorMessage(pinReply), "That image could not be opened");
  EXPECT_EQ(toolbarReply, R"({"ok":true,"result":null})");
}

TEST(MainThreadHelpers, SeveralWorkersWaitingOnTheMainThreadEachGetTheirOwnAnswer) {
  constexpr int kWorkers = 8;
  std::atomic<int> wrong{0};
  // Sized beforehand so that each worker writes its own element, with no reallocation and no lock.
  std::vector<std::string> replies(kWorkers);
  whileLoopRuns([&] {
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (int i = 0; i < 25; ++i) {
          // Each worker asks for its own number 25 times, 200 calls in all, so an answer delivered
          // to the wrong waiter shows up as a different `w`.
          auto answer = onMain([w]() -> NativeResult<int> {
            if (!MainThread::isCurrent()) return fail(ErrorCode::internal, "ran off the main thread");
            return w;
          });
          if (!answer || *answer != w) ++wrong;
        }
        replies[w] = testing::invoke(R"({"method":"unpin_all"})");
      });
    }
    // Joined on the helper's worker, not on the main thread, which has to keep turning the loop
    // for these threads to finish.
    for (auto& worker : workers) worker.join();
  });
  EXPECT_EQ(wrong.load(), 0);
  for (const auto& reply : replies) {
    EXPECT_EQ(reply, R"({"ok":true,"result":null})");
  }
}

TEST(MainThreadHelpers, ConcurrentInvokesEachGetTheirOwnReply) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        const std::string job = "job-" + std::to_string(t) + "-" + std::to_string(i);
        // The three calls expect three different replies: a plain success for a job id that was
        // never started, a type error because `path` is a number, and an idle status. A reply that
        // reaches the wrong kind of call is counted.
        if (testing::invoke("cancel_export", {{"job_id", job}}) != R"({"ok":true,"result":null})") ++wrong;
        if (testing::errorMessage(testing::invoke("probe_media", {{"path", i}})) != "Invalid type for 'path'") ++wrong;
        if (testing::invoke(R"({"method":"capture_status"})").find("\"idle\"") == std::string::npos) ++wrong;
      }
    });
  }
  // No loop turns while the main thread is blocked here, so the methods called above must answer
  // without needing it.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kovane::native
