// The recorder's snapshot as command results carry it: every key, in its fixed order, nested
// records too (the page's generic JSON value would sort them).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/core/test_core.h"
#include "recorder/recorder.h"
#include "recorder/snapshot_json.h"

namespace kovane::recorder {
namespace {

using nlohmann::json;

// The whole reply for an idle recorder, compared as text, so key order and spacing count. Values
// that are not set are written as null instead of being left out, so the keys are the same as in
// the full snapshot below.
constexpr const char* kIdle =
    R"({"state":"idle","session_id":null,"source":null,"started_at":null,"elapsed_seconds":0.0,)"
    R"("output_width":null,"output_height":null,"microphone_enabled":false,"system_audio_enabled":false,)"
    R"("microphone_muted":false,"system_audio_muted":false,"drawing":false,"camera_enabled":false,)"
    R"("camera_visible":false,"metrics":null,"error":null,"completed_recording_id":null})";

TEST(RecorderSnapshotOrder, AFullSnapshotKeepsEveryKeyInItsPlace) {
  // Fields not named here keep their defaults and must still appear in the text:
  // system_audio_enabled as false, frames_dropped as 0, system_audio_level_db as null. Designated
  // initializers have to follow the order in which the members are declared.
  RecorderSnapshot snapshot{
      .state = RecorderState::Failed,
      .session_id = "s1",
      .source = CaptureSource{.type = CaptureSource::Type::Area, .display_id = 2, .rect = {1, 2, 640, 480}},
      .started_at = "2026-03-05T07:08:09.123Z",
      .elapsed_seconds = 12.5,
      .output_width = 1280,
      .output_height = 960,
      .microphone_enabled = true,
      .camera_visible = true,
      .metrics = RecorderMetrics{.elapsed_seconds = 12.5,
                                 .frames_written = 375,
                                 .fps = 30,
                                 .bytes_written = 4096,
                                 .bitrate = 8000,
                                 .microphone_level_db = -20,
                                 .available_bytes = 9,
                                 .storage_level = StorageLevel::Low},
      .error = AppError{AppErrorCode::DiskSpaceLow, "full"},
      .completed_recording_id = "r1"};
  // Compares the raw text, since parsing it back into nlohmann::json would sort the keys and hide
  // a change of order. Floating-point members keep a decimal point even for whole values, so fps
  // 30 is written 30.0 and the rect's x as 1.0, while the integer bitrate stays 8000.
  EXPECT_EQ(recorder_snapshot_text(snapshot),
            R"({"state":"failed","session_id":"s1",)"
            R"("source":{"type":"area","display_id":2,"rect":{"x":1.0,"y":2.0,"width":640.0,"height":480.0}},)"
            R"("started_at":"2026-03-05T07:08:09.123Z","elapsed_seconds":12.5,"output_width":1280,)"
            R"("output_height":960,"microphone_enabled":true,"system_audio_enabled":false,"microphone_muted":false,)"
            R"("system_audio_muted":false,"drawing":false,"camera_enabled":false,"camera_visible":true,)"
            R"("metrics":{"elapsed_seconds":12.5,"frames_written":375,"frames_dropped":0,"fps":30.0,)"
            R"("bytes_written":4096,"bitrate":8000,"microphone_level_db":-20.0,"system_audio_level_db":null,)"
            R"("available_bytes":9,"storage_level":"low"},"error":{"code":"DiskSpaceLow","message":"full"},)"
            R"("completed_recording_id":"r1"})");
}

// What the page receives from the commands that answer with the snapshot.
TEST(RecorderSnapshotOrder, CommandRepliesCarryTheFixedOrder) {
  testing::TestCore t;
  // Both commands run against the same core, whose recorder has not been started. Acknowledging an
  // idle recorder is accepted and leaves it idle, so one expected text serves for both.
  for (const char* name : {"get_recorder_state", "acknowledge_recorder"}) {
    SCOPED_TRACE(name);
    commands::Call call(name, json::object(), t.core);
    auto reply = runtime::block_on(commands::find_command(name)->handler(call));
    // Stops here on an error, because the reply is dereferenced on the next line.
    ASSERT_TRUE(reply) << reply.error().json_text;
    EXPECT_EQ(commands::result_text(*reply), kIdle);
  }
}

}  // namespace
}  // namespace kovane::recorder
