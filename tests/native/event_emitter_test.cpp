// Events reach the registered callback on the emitting thread, whole, or are dropped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/EventEmitter.h"
#include "host/platform/log_capture.h"
#include "kovane_native.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

// Guards `received`, which emitting threads append to. `calls` is atomic, so tests can poll it
// without the lock.
std::mutex receivedMutex;
std::vector<std::string> received;
std::atomic<int> calls{0};

// The handler is registered as a plain function without context, so what it records lives in
// globals. The text is copied into a string of its own before the call returns. `calls` goes up
// before the lock is taken, so it can briefly run ahead of `received`.
void recordEvent(const char* text) {
  ++calls;
  std::lock_guard guard(receivedMutex);
  received.emplace_back(text);
}

// The recorded events are shared by the whole program, so each test starts by emptying them and
// ends by clearing the handler, which keeps a later test from recording events it did not ask for.
class EventEmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard guard(receivedMutex);
    received.clear();
    calls = 0;
  }
  void TearDown() override { kovane_native_set_event_handler(nullptr); }

  // Returns a copy made under the lock, so a test can walk it without holding up emitters.
  static std::vector<std::string> events() {
    std::lock_guard guard(receivedMutex);
    return received;
  }
};

TEST_F(EventEmitterTest, WithoutACallbackNothingIsDeliveredOrLogged) {
  kovane_native_set_event_handler(nullptr);
  platform_testing::LogCapture log;
  EventEmitter::shared().emit(CapturePreviewOpenedEvent{"shot-1"});
  // Not even written: an unwritable payload leaves no trace either.
  EventEmitter::shared().emit(ExportProgressEvent{"job-1", std::nan("")});
  EXPECT_EQ(calls.load(), 0);
  EXPECT_TRUE(log.lines().empty());

  // Exactly one call after registering also shows that the two earlier events were dropped, not
  // queued for the next handler.
  kovane_native_set_event_handler(recordEvent);
  EventEmitter::shared().emit(CapturePreviewOpenedEvent{"shot-2"});
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(EventEmitterTest, EveryEventIsWrittenCompactWithEventFirst) {
  kovane_native_set_event_handler(recordEvent);
  auto& emitter = EventEmitter::shared();
  emitter.emit(CapturePanelActionEvent{CapturePanelAction::cycleScreenshotTimer});
  emitter.emit(ToolbarActionEvent{ToolbarAction::toggleCamera});
  emitter.emit(CapturePreviewOpenedEvent{"shot-1"});
  emitter.emit(CaptureInterruptedEvent{"s1", ErrorCode::displayUnavailable, "The display went away"});
  emitter.emit(CaptureMetricsEvent{"s1", 1.5, 45, 0, 30.0, 1024, std::nullopt, std::nullopt});
  emitter.emit(CaptureMetricsEvent{"s2", 2, 60, 1, 29.5, 2048, -20.25, -40.5});
  emitter.emit(ExportProgressEvent{"job-1", 0.25});
  emitter.emit(ExportFinishedEvent{"job-1", "/home/u/Videos/out.mp4", 0});
  emitter.emit(ExportFinishedEvent{"job-3", "/home/u/out.gif", 7, {"The music was left out.", "No cursor."}});
  emitter.emit(ExportFailedEvent{"job-2", ErrorCode::cancelled, "The export failed: cancelled"});
  emitter.emit(MicrophoneLevelEvent{-30.5, -6});
  emitter.emit(TranscriptionProgressEvent{"t-1", 0.5});
  // The comparison is of exact text, so key order and number form count: a whole double keeps its
  // fraction (2 becomes 2.0), an absent level is written as null, but "warnings" is left out when
  // there are none. Neighbouring literals without a comma join into one event.
  const std::vector<std::string> expected = {
      R"({"event":"panel_action","data":{"action":"cycle_screenshot_timer"}})",
      R"({"event":"toolbar_action","data":{"action":"toggle_camera"}})",
      R"({"event":"capture_preview_opened","data":{"screenshot_id":"shot-1"}})",
      R"({"event":"capture_interrupted","data":{"session_id":"s1","code":"DisplayUnavailable",)"
      R"("message":"The display went away"}})",
      R"({"event":"capture_metrics","data":{"session_id":"s1","elapsed_seconds":1.5,"frames_written":45,)"
      R"("frames_dropped":0,"fps":30.0,"bytes_written":1024,"microphone_level_db":null,"system_audio_level_db":null}})",
      R"({"event":"capture_metrics","data":{"session_id":"s2","elapsed_seconds":2.0,"frames_written":60,)"
      R"("frames_dropped":1,"fps":29.5,"bytes_written":2048,"microphone_level_db":-20.25,)"
      R"("system_audio_level_db":-40.5}})",
      R"({"event":"export_progress","data":{"job_id":"job-1","progress":0.25}})",
      R"({"event":"export_finished","data":{"job_id":"job-1","output_path":"/home/u/Videos/out.mp4","file_size":0}})",
      R"({"event":"export_finished","data":{"job_id":"job-3","output_path":"/home/u/out.gif","file_size":7,)"
      R"("warnings":["The music was left out.","No cursor."]}})",
      R"({"event":"export_failed","data":{"job_id":"job-2","code":"Cancelled","message":"The export failed: cancelled"}})",
      R"({"event":"microphone_level","data":{"level_db":-30.5,"peak_db":-6.0}})",
      R"({"event":"transcription_progress","data":{"job_id":"t-1","progress":0.5}})",
  };
  EXPECT_EQ(events(), expected);
}

TEST_F(EventEmitterTest, EnumerationsAreWrittenWithTheirWireNames) {
  kovane_native_set_event_handler(recordEvent);
  // Listed in the order of the enumerators, since the loop casts each index to ToolbarAction:
  // index 4 must come out as "toggle_microphone". Reordering the enumeration means reordering this
  // list.
  const std::vector<std::string_view> toolbar = {"pause",        "resume", "stop", "screenshot", "toggle_microphone",
                                                 "toggle_camera"};
  for (std::size_t i = 0; i < toolbar.size(); ++i) {
    EventEmitter::shared().emit(ToolbarActionEvent{static_cast<ToolbarAction>(i)});
  }
  const auto delivered = events();
  ASSERT_EQ(delivered.size(), toolbar.size());
  for (std::size_t i = 0; i < toolbar.size(); ++i) {
    EXPECT_EQ(nlohmann::json::parse(delivered[i])["data"]["action"], toolbar[i]);
  }
}

TEST_F(EventEmitterTest, SilenceAndEmptyIntervalsStillReachTheHost) {
  kovane_native_set_event_handler(recordEvent);
  const double minusInfinity = -std::numeric_limits<double>::infinity();
  // JSON can hold neither an infinity nor NaN, so both levels are expected at the silence floor,
  // and three frames over zero seconds as 0 fps. A finite level such as -12.5 passes unchanged.
  // Unlike a NaN progress, these values do not cost the host the event.
  EventEmitter::shared().emit(
      CaptureMetricsEvent{"s1", 0, 0, 0, framesPerSecond(3, 0.0), 0, minusInfinity, std::nan("")});
  EventEmitter::shared().emit(MicrophoneLevelEvent{minusInfinity, -12.5});
  const auto delivered = events();
  ASSERT_EQ(delivered.size(), 2u);
  const auto metrics = nlohmann::json::parse(delivered[0])["data"];
  EXPECT_EQ(metrics["microphone_level_db"], kSilenceFloorDb);
  EXPECT_EQ(metrics["system_audio_level_db"], kSilenceFloorDb);
  EXPECT_EQ(metrics["fps"], 0.0);
  const auto level = nlohmann::json::parse(delivered[1])["data"];
  EXPECT_EQ(level["level_db"], kSilenceFloorDb);
  EXPECT_EQ(level["peak_db"], -12.5);
}

TEST_F(EventEmitterTest, AnUnwritablePayloadIsDroppedWithALogLine) {
  kovane_native_set_event_handler(recordEvent);
  platform_testing::LogCapture log;
  EventEmitter::shared().emit(ExportProgressEvent{"job-1", std::nan("")});
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[com.kovane.capture::bridge][ERROR] Failed to encode event export_progress"});
  // One dropped event must not stop the next, writable one.
  EventEmitter::shared().emit(ExportProgressEvent{"job-1", 0.5});
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(EventEmitterTest, ConcurrentEmittersEachDeliverWholeEvents) {
  kovane_native_set_event_handler(recordEvent);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Progress climbs strictly within a thread, from 0 to 199/200 = 0.995, which lets the
        // check below detect reordering.
        EventEmitter::shared().emit(ExportProgressEvent{"job-" + std::to_string(t), i / 200.0});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto delivered = events();
  ASSERT_EQ(delivered.size(), 1200u);
  // One slot for each thread, starting below zero so that the first progress, 0, already counts as
  // greater.
  std::vector<double> last(6, -1);
  for (const auto& text : delivered) {
    const auto event = nlohmann::json::parse(text);  // each text is complete JSON
    // Skips the four characters of "job-", so "job-3" gives slot 3.
    const int t = std::stoi(event["data"]["job_id"].get<std::string>().substr(4));
    const double progress = event["data"]["progress"];
    EXPECT_GT(progress, last[t]);  // one thread's events keep their order
    last[t] = progress;
  }
}

TEST_F(EventEmitterTest, NoCallAfterTheCallbackWasCleared) {
  kovane_native_set_event_handler(recordEvent);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop) EventEmitter::shared().emit(ToolbarActionEvent{ToolbarAction::pause});
    });
  }
  while (calls.load() < 100) std::this_thread::yield();
  // Once this returns, no callback may still be about to count itself, or the number read next
  // would be too low. The threads go on emitting meanwhile, so the clear has to hold against calls
  // already under way.
  kovane_native_set_event_handler(nullptr);
  const int atClear = calls.load();
  // Leaves the emitters running for a while without a handler, so that a late call would show in
  // the count. Only then are they stopped and joined.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls.load(), atClear);
}

// Every registration, a clearing one included, starts the removal of speech audio that an
// earlier run left in the program's speech folder; other files there stay.
TEST(EventHandlerRegistration, ClearsLeftoverSpeechAudioEachTime) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time out of each other's folders.
  const fs::path cache = fs::temp_directory_path() / ("kovane-leftover-" + std::to_string(::getpid()));
  const fs::path folder = cache / "com.kovane.capture" / "speech";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const char* previous = std::getenv("XDG_CACHE_HOME");
  // Copied because a later setenv may invalidate the pointer getenv returned. An unset variable is
  // kept apart from an empty one, so it can be unset again afterwards.
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  // The registration names the folder before it returns; the job it starts reads no variable.
  const auto registerHandler = [&](KovaneNativeEventHandler handler) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    kovane_native_set_event_handler(handler);
    if (saved) {
      ::setenv("XDG_CACHE_HOME", saved->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  };

  auto touch = [&](const char* name) { std::ofstream(folder / name) << "x"; };
  // Leftovers carry the speech prefix and end in .caf. Each name in `kept` misses one of the two:
  // it has another extension, lacks the prefix, or has .caf only in the middle.
  const char* leftovers[] = {"com.kovane.capture.speech-1.caf", "com.kovane.capture.speech-ab.caf"};
  const char* kept[] = {"com.kovane.capture.speech-1.wav", "other.caf", "com.kovane.capture.speech-.caf.txt"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "clearing" : "registering");
    // The files are made afresh in each round, since the round before removed the leftovers.
    for (auto name : leftovers) touch(name);
    for (auto name : kept) touch(name);
    registerHandler(round == 0 ? nullptr : recordEvent);
    // The job runs on its own; wait (boundedly) until it has done its work.
    kovane::testing::wait_until(
        [&] { return !fs::exists(folder / leftovers[0]) && !fs::exists(folder / leftovers[1]); },
        std::chrono::seconds(10));
    // The wait may run out without failing by itself; these checks then report which file is still
    // there.
    for (auto name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (auto name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  }
  // The second round leaves recordEvent registered, and this test has no fixture to clear it.
  kovane_native_set_event_handler(nullptr);
  fs::remove_all(cache);
}

}  // namespace
}  // namespace kovane::native
