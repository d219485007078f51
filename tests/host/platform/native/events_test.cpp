// Native events on their way into the host's channel.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bridge/EventEmitter.h"
#include "host/platform/log_capture.h"
#include "kovane_native.h"
#include "platform/native/events.h"

namespace kovane::native {
namespace {

using nlohmann::json;

// Each text goes through accept_event into its own channel, with a known good event behind it. A
// refusal then shows as that second event arriving first, and receive always has something to
// return.
TEST(NativeEvents, EventTextsAreReadOrRefused) {
  struct Case {
    const char* name;
    std::string text;
    // No value means the text must be dropped; otherwise both the name and the data are compared,
    // with missing data read as null.
    std::optional<NativeEvent> event;
  };
  const Case cases[] = {
      {"event and data", R"({"event":"export_progress","data":{"job_id":"j","progress":0.5}})",
       NativeEvent{"export_progress", {{"job_id", "j"}, {"progress", 0.5}}}},
      {"no data", R"({"event":"toolbar_action"})", NativeEvent{"toolbar_action", nullptr}},
      {"extra keys", R"({"seq":4,"event":"panel_action","data":{"action":"close"}})",
       NativeEvent{"panel_action", {{"action", "close"}}}},
      {"invalid utf-8 is replaced", "{\"event\":\"e\",\"data\":\"a\xff\"}", NativeEvent{"e", "a\xEF\xBF\xBD"}},
      {"event is a number", R"({"event":5})", std::nullopt},
      {"no event", R"({"data":{}})", std::nullopt},
      {"event twice", R"({"event":"a","event":"b"})", std::nullopt},
      {"trailing text", R"({"event":"a"}x)", std::nullopt},
      {"array", R"(["event"])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<NativeEvent> received;
    {
      // A new channel for each case, so that an event left over from a failed case cannot be taken
      // for the next one's.
      auto [sender, receiver] = make_event_channel();
      accept_event(&sender, c.text.c_str());
      accept_event(&sender, R"({"event":"next"})");  // a refused text never blocks the next one
      received = runtime::block_on(receiver.receive());
      // An accepted text takes up the first receive, so the follow-up event needs a second one.
      // For a refused text `received` already holds "next" and this block is skipped.
      if (c.event) {
        ASSERT_TRUE(received);
        EXPECT_EQ(received->event, c.event->event);
        EXPECT_EQ(received->data, c.event->data);
        received = runtime::block_on(receiver.receive());
      }
      ASSERT_TRUE(received);
      EXPECT_EQ(received->event, "next");
    }
  }
}

TEST(NativeEvents, EventsKeepTheirOrderAndVanishWithoutAReceiver) {
  auto [sender, receiver] = make_event_channel();
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(sender.send({"tick", i}));
  // All hundred events are sent before the first is read, so the channel has to hold them
  // meanwhile.
  for (int i = 0; i < 100; ++i) {
    auto event = runtime::block_on(receiver.receive());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->data, i);
  }
  accept_event(nullptr, R"({"event":"lost"})");  // no slot yet: dropped quietly
  accept_event(&sender, nullptr);
  { auto gone = std::move(receiver); }
  // The block above moves the receiver into a local that dies at its brace. With the reading end
  // gone, send answers false.
  EXPECT_FALSE(sender.send({"late", nullptr}));
}

TEST(NativeEvents, AMalformedEventLeavesOneWarning) {
  platform_testing::LogCapture log;
  auto [sender, receiver] = make_event_channel();
  accept_event(&sender, R"({"event":5})");
  // A missing sender is silent, unlike a malformed text: two calls, yet one line in the log.
  accept_event(nullptr, R"({"event":"no slot yet"})");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[kovane_capture_lib::platform::native][WARN] dropping malformed native event: "))
      << lines[0];
}

TEST(NativeEvents, EventsFromSeveralThreadsAllArriveInTheirThreadsOrder) {
  constexpr int kThreads = 6;
  constexpr int kEach = 200;
  auto [sender, receiver] = make_event_channel();
  // The threads share this one sender through a plain pointer, which stays valid because they are
  // all joined before it goes out of scope.
  const NativeEventSender* slot = &sender;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([slot, t] {
      for (int i = 0; i < kEach; ++i) {
        const auto text = json{{"event", "tick"}, {"data", {{"thread", t}, {"i", i}}}}.dump();
        accept_event(slot, text.c_str());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // next[t] is the index expected from thread t. Threads may interleave freely, say 0 and 1 of
  // thread 2 around 0 of thread 5, but each one's own indexes must rise by one.
  std::vector<int> next(kThreads, 0);
  for (int n = 0; n < kThreads * kEach; ++n) {
    auto event = runtime::block_on(receiver.receive());
    ASSERT_TRUE(event);
    const int t = event->data["thread"];
    EXPECT_EQ(event->data["i"], next[t]);
    next[t] = event->data["i"].get<int>() + 1;
  }
  // 1200 events were read, and each of the six threads must have reached 200, so none is missing
  // or doubled.
  EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
}

TEST(NativeEvents, TheChannelIsInstalledOnceAndFedByTheNativeLayer) {
  // A second install fails for the rest of the process, which is why the other tests here use
  // make_event_channel.
  auto receiver = install_event_channel();
  ASSERT_TRUE(receiver);
  auto again = install_event_channel();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, AppErrorCode::Internal);
  EXPECT_EQ(again.error().message, "The native bridge was already initialized.");

  // The handler must be in place before anything is emitted, as on_event is what carries the
  // events to the installed channel.
  kovane_native_set_event_handler(on_event);
  std::thread emitter([] {
    EventEmitter::shared().emit(ExportProgressEvent{"job-1", 0.25});
    EventEmitter::shared().emit(ExportFinishedEvent{"job-1", "/home/u/out.mp4", 12});
  });
  emitter.join();
  auto progress = runtime::block_on(receiver->receive());
  auto finished = runtime::block_on(receiver->receive());
  // Cleared before the assertions: a failing ASSERT_TRUE leaves the test at once and would keep
  // the handler set for later tests.
  kovane_native_set_event_handler(nullptr);
  ASSERT_TRUE(progress && finished);
  EXPECT_EQ(progress->event, "export_progress");
  EXPECT_EQ(progress->data, (json{{"job_id", "job-1"}, {"progress", 0.25}}));
  EXPECT_EQ(finished->data["output_path"], "/home/u/out.mp4");
}

}  // namespace
}  // namespace kovane::native
