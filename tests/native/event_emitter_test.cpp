// Events reach the registered callback on the emitting thread, whole, or are dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "EventEmitter.h"
#include "kovane_native.h"

namespace kovane::native {
namespace {

std::mutex receivedMutex;
std::vector<std::string> received;
std::atomic<int> calls{0};

void recordEvent(const char* text) {
  ++calls;
  std::lock_guard guard(receivedMutex);
  received.emplace_back(text);
}

class EventEmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard guard(receivedMutex);
    received.clear();
    calls = 0;
  }
  void TearDown() override { kovane_native_set_event_handler(nullptr); }

  static std::vector<std::string> events() {
    std::lock_guard guard(receivedMutex);
    return received;
  }
};

TEST_F(EventEmitterTest, WithoutACallbackNothingIsDelivered) {
  kovane_native_set_event_handler(nullptr);
  EventEmitter::shared().emit(CapturePreviewOpenedEvent{"shot-1"});
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(EventEmitterTest, EventsAreWrittenCompactWithEventFirst) {
  kovane_native_set_event_handler(recordEvent);
  auto& emitter = EventEmitter::shared();
  emitter.emit(CapturePreviewOpenedEvent{"shot-1"});
  emitter.emit(ExportFinishedEvent{"job-1", "/home/u/Videos/out.mp4", 0});
  emitter.emit(CaptureMetricsEvent{"s1", 1.5, 45, 0, 30.0, 1024, std::nullopt, std::nullopt});
  emitter.emit(ExportFailedEvent{"job-2", ErrorCode::cancelled, "The export failed: cancelled"});
  emitter.emit(ToolbarActionEvent{ToolbarAction::toggleCamera});
  const std::vector<std::string> expected = {
      R"({"event":"capture_preview_opened","data":{"screenshot_id":"shot-1"}})",
      R"({"event":"export_finished","data":{"job_id":"job-1","output_path":"/home/u/Videos/out.mp4","file_size":0}})",
      R"({"event":"capture_metrics","data":{"session_id":"s1","elapsed_seconds":1.5,"frames_written":45,)"
      R"("frames_dropped":0,"fps":30.0,"bytes_written":1024,"microphone_level_db":null,"system_audio_level_db":null}})",
      R"({"event":"export_failed","data":{"job_id":"job-2","code":"Cancelled","message":"The export failed: cancelled"}})",
      R"({"event":"toolbar_action","data":{"action":"toggle_camera"}})",
  };
  EXPECT_EQ(events(), expected);
}

TEST_F(EventEmitterTest, SilenceAndEmptyIntervalsStillReachTheHost) {
  kovane_native_set_event_handler(recordEvent);
  const double minusInfinity = -std::numeric_limits<double>::infinity();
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

TEST_F(EventEmitterTest, AnUnwritablePayloadIsDropped) {
  kovane_native_set_event_handler(recordEvent);
  EventEmitter::shared().emit(ExportProgressEvent{"job-1", std::nan("")});
  EXPECT_EQ(calls.load(), 0);
  EventEmitter::shared().emit(ExportProgressEvent{"job-1", 0.5});
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(EventEmitterTest, ConcurrentEmittersEachDeliverWholeEvents) {
  kovane_native_set_event_handler(recordEvent);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        EventEmitter::shared().emit(ExportProgressEvent{"job-" + std::to_string(t), i / 200.0});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto delivered = events();
  ASSERT_EQ(delivered.size(), 1200u);
  std::vector<double> last(6, -1);
  for (const auto& text : delivered) {
    const auto event = nlohmann::json::parse(text);  // each text is complete JSON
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
  kovane_native_set_event_handler(nullptr);
  const int atClear = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls.load(), atClear);
}

}  // namespace
}  // namespace kovane::native
