/*
 * Pins the JSON written for recorder snapshots, metrics, capture sources and export jobs, and the
 * way events reach the host and the tray. Many serialization checks compare dumped text, so a
 * renamed key, a changed number form or a dropped null shows up; nlohmann::json sorts object keys,
 * which is why the expected text is not in struct order. The event tests use a host that records
 * what it is given. Emitted events can be checked as soon as the emitting call returns, but tray
 * updates run separately and must be settled first.
 */
#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/native_event_loop.h"
#include "export/export_job_json.h"
#include "export/job_table.h"
#include "host/core/test_core.h"
#include "host/database/log_capture.h"
#include "recorder/config_json.h"
#include "recorder/snapshot_json.h"

namespace kovane {
namespace {

using recorder::CaptureSource;
using recorder::RecorderMetrics;
using recorder::RecorderSnapshot;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Unset optional fields are written as null and never left out, so a reader sees the same keys in
// every state. Elapsed time is a double and prints as 0.0.
TEST(RecorderSnapshotJson, IdleSnapshotHasEveryKeyInByteOrder) {
  EXPECT_EQ(recorder::serialize_recorder_snapshot(RecorderSnapshot{}).dump(),
            R"({"camera_enabled":false,"camera_visible":false,"completed_recording_id":null,"drawing":false,)"
            R"("elapsed_seconds":0.0,"error":null,"metrics":null,"microphone_enabled":false,"microphone_muted":false,)"
            R"("output_height":null,"output_width":null,"session_id":null,"source":null,"started_at":null,)"
            R"("state":"idle","system_audio_enabled":false,"system_audio_muted":false})");
}

TEST(RecorderSnapshotJson, MetricsWithoutLevelsAndNonFiniteNumbers) {
  RecorderMetrics metrics{.elapsed_seconds = kInf,
                          .frames_written = 10,
                          .frames_dropped = 1,
                          .fps = kNaN,
                          .bytes_written = 2048,
                          .bitrate = 16384,
                          .available_bytes = 7,
                          .storage_level = recorder::StorageLevel::Critical};
  // Infinity and NaN both become null, as does a level that was never set, so a reader can't tell
  // these apart. The counters are integers and print without a decimal point.
  EXPECT_EQ(recorder::serialize_capture_metrics(metrics).dump(),
            R"({"available_bytes":7,"bitrate":16384,"bytes_written":2048,"elapsed_seconds":null,"fps":null,)"
            R"("frames_dropped":1,"frames_written":10,"microphone_level_db":null,"storage_level":"critical",)"
            R"("system_audio_level_db":null})");
  metrics.microphone_level_db = -12.5;
  metrics.system_audio_level_db = -kInf;
  const auto value = recorder::serialize_capture_metrics(metrics);
  EXPECT_EQ(value["microphone_level_db"], -12.5);
  EXPECT_TRUE(value["system_audio_level_db"].is_null());
}

TEST(RecorderSnapshotJson, RecordingSnapshotCarriesItsSessionAndError) {
  // A failed session is given metrics, an error and a completed recording together, to show that
  // the state does not suppress any of these fields.
  RecorderSnapshot snapshot{.state = recorder::RecorderState::Failed,
                            .session_id = "s1",
                            .started_at = "2026-03-05T07:08:09.123Z",
                            .elapsed_seconds = 12.5,
                            .output_width = 1920,
                            .output_height = 1080,
                            .camera_visible = true,
                            .metrics = RecorderMetrics{},
                            .error = AppError{AppErrorCode::AiUnavailable, "down"},
                            .completed_recording_id = "r1"};
  const auto value = recorder::serialize_recorder_snapshot(snapshot);
  EXPECT_EQ(value["state"], "failed");
  EXPECT_EQ(value["output_width"], 1920);
  // The error code's text is not simply the enumerator's name: AiUnavailable is written as
  // AIUnavailable.
  EXPECT_EQ(value["error"].dump(), R"({"code":"AIUnavailable","message":"down"})");
  EXPECT_EQ(value["metrics"]["storage_level"], "ok");
  EXPECT_EQ(value["completed_recording_id"], "r1");
}

TEST(RecorderSnapshotJson, CaptureSourceVariants) {
  struct Case {
    const char* name;
    CaptureSource source;
    const char* expected;
  };
  // A source writes its type and only the fields that belong to that type. The area's rect also
  // shows the number rules: the integer 2 given for y becomes 2.0, and the NaN width becomes null.
  // A camera without an id keeps its key with null.
  const Case cases[] = {
      {"display", {.type = CaptureSource::Type::Display, .display_id = 2}, R"({"display_id":2,"type":"display"})"},
      {"window", {.type = CaptureSource::Type::Window, .window_id = 77}, R"({"type":"window","window_id":77})"},
      {"area",
       {.type = CaptureSource::Type::Area, .display_id = 1, .rect = {1.5, 2, kNaN, 40}},
       R"({"display_id":1,"rect":{"height":40.0,"width":null,"x":1.5,"y":2.0},"type":"area"})"},
      {"default camera", {.type = CaptureSource::Type::Camera}, R"({"camera_id":null,"type":"camera"})"},
      {"named camera",
       {.type = CaptureSource::Type::Camera, .camera_id = "cam"},
       R"({"camera_id":"cam","type":"camera"})"},
      {"device", {.type = CaptureSource::Type::Device, .device_id = "dev"}, R"({"device_id":"dev","type":"device"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recorder::serialize_capture_source_value(c.source).dump(), c.expected);
  }
}

TEST(ExportJobJson, OmitsEmptySubtitlesAndMissingWarning) {
  exports::ExportJob job{.id = "j1",
                         .recording_id = "r1",
                         .output_path = "/out/a.mp4",
                         .preset = exports::ExportPreset::P1080,
                         .progress = kNaN,
                         .started_at = "t"};
  // Two kinds of absence are at work: error, remaining time and result recording are written as
  // null, while subtitle_paths and warning have no key at all until they hold something. The state
  // was not set above, so "running" is the default.
  EXPECT_EQ(exports::serialize_export_job(job).dump(),
            R"({"error":null,"estimated_seconds_remaining":null,"id":"j1","output_path":"/out/a.mp4",)"
            R"("preset":"1080p","progress":null,"recording_id":"r1","result_recording_id":null,)"
            R"("started_at":"t","state":"running"})");

  job.state = exports::ExportJobState::Completed;
  job.subtitle_paths = {"/out/a.srt"};
  job.warning = "careful";
  job.estimated_seconds_remaining = 3;
  job.error = AppError{AppErrorCode::Io, "disk"};
  const auto value = exports::serialize_export_job(job);
  EXPECT_EQ(value["subtitle_paths"], nlohmann::json::array({"/out/a.srt"}));
  EXPECT_EQ(value["warning"], "careful");
  // json compares numbers by value, so this would hold for an integer 3 too; it does not pin the
  // printed form.
  EXPECT_EQ(value["estimated_seconds_remaining"], 3.0);
  EXPECT_EQ(value["error"].dump(), R"({"code":"Io","message":"disk"})");
  EXPECT_EQ(value["state"], "completed");
}

TEST(ExportJobList, InsertReplacesAndHandsBackTheOldJob) {
  std::unordered_map<std::string, exports::ExportJobEntry> jobs;
  // The returned optional is empty when the id was new, and holds the displaced entry otherwise.
  // The two progress values, 0.1 and 0.9, tell the old job from the one left in the map.
  EXPECT_FALSE(exports::insert_export_job(jobs, "j1", {.job = exports::ExportJob{.id = "j1", .progress = 0.1}}));
  const auto replaced =
      exports::insert_export_job(jobs, "j1", {.job = exports::ExportJob{.id = "j1", .progress = 0.9}});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->job.progress, 0.1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs.at("j1").job.progress, 0.9);

  exports::ExportJob original{.id = "j2", .subtitle_paths = {"a"}};
  // The clone must own its subtitle list: after the push the copy has two paths and the original
  // still one.
  exports::ExportJob copy = clone_export_job(original);
  copy.subtitle_paths.push_back("b");
  EXPECT_EQ(original.subtitle_paths.size(), 1u);
}

TEST(EmitRecorderState, EmitsTheSnapshotThenUpdatesTheTray) {
  testing::TestCore t;
  t.start_session("s1", recorder::RecorderState::Paused);
  emit_recorder_state(*t.core);
  const auto events = t.host->events_named("recorder://state");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["state"], "paused");
  EXPECT_EQ(events[0].payload["session_id"], "s1");
  // The tray is updated apart from the emit call, so without this wait the list could still be
  // empty.
  settle_tray_updates();
  ASSERT_EQ(t.host->tray_updates.size(), 1u);
  EXPECT_EQ(t.host->tray_updates[0].session_id, "s1");
}

// A tray that waits for a busy main thread: the recorder goes on without it, and the tray then
// shows the recorder as it is by then.
class BusyTrayHost : public testing::RecordingHost {
 public:
  void update_tray(const recorder::RecorderSnapshot& snapshot) override {
    // Bounded, so that a recorder that did wait shows as a failure rather than a hang.
    const bool released = main_thread_free.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    // Taken only after the wait, so that a blocked tray does not keep the mutex from other users
    // of this host.
    std::lock_guard lock(mutex);
    released_before_update.push_back(released);
    tray_updates.push_back(snapshot);
  }
  // Must be given a valid future before the first tray update, since waiting on a
  // default-constructed one is undefined. It is shared because several updates wait for the same
  // release.
  std::shared_future<void> main_thread_free;
  std::vector<bool> released_before_update;
};

TEST(EmitRecorderState, ABusyTrayNeverHoldsBackTheRecorderOrTheNativeEvents) {
  testing::TestCore t;
  auto host = std::make_shared<BusyTrayHost>();
  std::promise<void> free;
  host->main_thread_free = free.get_future().share();
  // The core now reports to this host, while t.host still points to the one made by TestCore, so
  // the checks below go through the local variable.
  t.core->host = host;
  t.start_session("s1", recorder::RecorderState::Preparing);
  emit_recorder_state(*t.core);
  t.start_session("s1", recorder::RecorderState::Recording);
  emit_recorder_state(*t.core);
  // The metrics' tray update waits behind the others, not in the dispatcher.
  dispatch_native_event(t.core, native::NativeEvent{"capture_metrics", nlohmann::json{{"session_id", "s1"},
                                                                                      {"elapsed_seconds", 2.5},
                                                                                      {"frames_written", 75},
                                                                                      {"frames_dropped", 0},
                                                                                      {"fps", 30.0},
                                                                                      {"bytes_written", 1000}}});
  // Both states and the metrics reached the page while the tray was still waiting.
  EXPECT_EQ(host->events_named("recorder://state").size(), 2u);
  EXPECT_EQ(host->events_named("recorder://metrics").size(), 1u);
  // Has to come before settling, which would otherwise wait for updates that are themselves
  // waiting for this release.
  free.set_value();
  settle_tray_updates();
  // One entry for each emit and one for the metrics event. Had a caller run the update itself, its
  // wait would have timed out and recorded false.
  EXPECT_EQ(host->released_before_update, (std::vector<bool>{true, true, true}));
  ASSERT_EQ(host->tray_updates.size(), 3u);
  // The last update carries both the second state and the elapsed time from the metrics, so the
  // tray ends on current data and not on the Preparing state it was first asked to show.
  EXPECT_EQ(host->tray_updates.back().state, recorder::RecorderState::Recording);
  EXPECT_EQ(host->tray_updates.back().elapsed_seconds, 2.5);
}

TEST(EmitAppEvent, PayloadThatCannotBeWrittenIsLoggedAndNotSent) {
  testing::TestCore t;
  testing::LogCapture logs;
  // The byte 0xff is never valid UTF-8. Building the json value succeeds, and the error arises
  // only when it is dumped to text.
  emit_app_event(*t.core, "recorder://metrics", nlohmann::json{{"bad", "\xff"}});
  EXPECT_TRUE(t.host->emitted.empty());
  const auto lines = logs.messages_of("kovane_capture_lib::core");
  ASSERT_EQ(lines.size(), 1u);
  // Only the prefix is compared, because the rest is the error's own wording.
  EXPECT_TRUE(lines[0].starts_with("could not serialize `recorder://metrics` payload: ")) << lines[0];

  // A failed payload must not stop later events, and the count of one confirms that the bad one
  // was not sent late.
  emit_app_event(*t.core, "audio://level", nlohmann::json{{"db", -3}});
  ASSERT_EQ(t.host->emitted.size(), 1u);
  EXPECT_EQ(t.host->emitted[0].event, "audio://level");
}

}  // namespace
}  // namespace kovane
