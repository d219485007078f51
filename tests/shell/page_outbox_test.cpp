// Answers and events wait in one queue for the main thread and reach each page as one script: in
// the order they were handed over, each exactly once, an answer only to the page that asked.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/page_outbox.h"

namespace kovane::shell {
namespace {

PageDelivery answer(std::string script, std::string label, std::uint64_t generation) {
  return PageDelivery{.script = std::move(script), .target = PageTarget{std::move(label), generation}};
}

PageDelivery event(std::string script) {
  return PageDelivery{.script = std::move(script), .event = "test://e", .payload_json = "1"};
}

// The statements of each script, in order.
std::vector<std::vector<std::string>> statements(const std::vector<std::string>& scripts) {
  std::vector<std::vector<std::string>> out;
  const std::string open = "try{";
  for (const auto& script : scripts) {
    auto& statements = out.emplace_back();
    for (std::size_t at = script.find(open); at != std::string::npos; at = script.find(open, at)) {
      at += open.size();
      statements.push_back(script.substr(at, script.find("}catch", at) - at));
    }
  }
  return out;
}

TEST(PageOutbox, EachPageGetsItsOwnAnswersAndEveryEventInOrder) {
  const std::vector<PageDelivery> batch = {
      event("e1"), answer("a-main-1", "main", 1),   answer("a-main-0", "main", 0),  event("e2"),
      event("e3"), answer("a-other-1", "other", 1), answer("a-main-1b", "main", 1), answer("a-main-1c", "main", 1),
      event("e4"),
  };
  using Scripts = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    const char* label;
    std::uint64_t generation;
    Scripts expected;
  };
  // Events before an answer share its script; an event after one starts the next.
  const Case cases[] = {
      {"the page that asked", "main", 1, Scripts{{"e1", "a-main-1"}, {"e2", "e3", "a-main-1b", "a-main-1c"}, {"e4"}}},
      // The window loaded its page anew since: the old page's answers are dropped.
      {"a later page of that window", "main", 2, Scripts{{"e1", "e2", "e3", "e4"}}},
      {"the page before", "main", 0, Scripts{{"e1", "a-main-0"}, {"e2", "e3", "e4"}}},
      {"another window", "other", 1, Scripts{{"e1", "e2", "e3", "a-other-1"}, {"e4"}}},
      {"a window that asked nothing", "third", 0, Scripts{{"e1", "e2", "e3", "e4"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(statements(page_batch_scripts(batch, c.label, c.generation)), c.expected);
  }
  EXPECT_TRUE(page_batch_scripts({}, "main", 1).empty());
  EXPECT_TRUE(page_batch_scripts(std::vector{answer("a", "main", 1)}, "main", 2).empty());
}

TEST(PageOutbox, WakesTheMainThreadOnceABatchAndLosesNothingPushedMeanwhile) {
  std::atomic<int> wakes{0};
  PageOutbox outbox([&] { ++wakes; });
  EXPECT_TRUE(outbox.take().empty());

  outbox.push(event("1"));
  outbox.push(event("2"));
  EXPECT_EQ(wakes.load(), 1) << "a queue that holds something has its wake under way";
  auto first = outbox.take();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].script, "1");
  EXPECT_EQ(first[1].script, "2");

  outbox.push(event("3"));
  EXPECT_EQ(wakes.load(), 2) << "the first push after a take needs a wake of its own";

  // Several threads at once: every delivery arrives once, each thread's in the order it pushed.
  constexpr int kThreads = 6;
  constexpr int kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) outbox.push(event(std::to_string(t) + ":" + std::to_string(i)));
    });
  }
  std::vector<PageDelivery> all = outbox.take();
  for (auto& thread : threads) thread.join();
  for (auto& later : outbox.take()) all.push_back(std::move(later));

  ASSERT_EQ(all.size(), 1u + kThreads * kEach);
  EXPECT_EQ(all[0].script, "3");
  std::vector<int> next(kThreads, 0);
  for (std::size_t i = 1; i < all.size(); ++i) {
    const auto colon = all[i].script.find(':');
    const int thread = std::stoi(all[i].script.substr(0, colon));
    EXPECT_EQ(std::stoi(all[i].script.substr(colon + 1)), next[thread]++) << "thread " << thread;
  }
  EXPECT_LE(wakes.load(), 3) << "one wake for each time a push found the queue emptied";
}

}  // namespace
}  // namespace kovane::shell
