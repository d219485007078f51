/*
 * Checks how a recording session ends badly and how a finished capture is described. For
 * fail_session, each case builds a new core with a journal row "S" and a live session, lets it
 * fail, and then compares everything that should agree: recorder state, journal, events, window
 * and notification. Whether the capture has content decides most of it, since only then does the
 * row become "interrupted" and stay recoverable. For probe_capture, the native reply is scripted
 * and combined with the session's own configuration.
 */
#include "recorder/session_end.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/test_core.h"
#include "recorder/recorder.h"

namespace kovane::recorder {
namespace {

using nlohmann::json;

// Returns state and error as "interrupted|Boom."; row "S" must have been inserted before, as the
// step's result is not looked at.
std::string journal_row(testing::TestCore& t) {
  return t.core->db->with([](database::Connection& c) {
    auto stmt = c.prepare("SELECT state || '|' || COALESCE(error, '') FROM recording_sessions WHERE id = 'S'");
    (void)stmt->step();
    return stmt->column_text(0);
  });
}

// Content in the capture gives "interrupted", no content or no path gives "failed". A notification
// appears when something was kept or the disk was full, and never with notifications switched off.
TEST(FailSession, JournalsAndTellsTheUserWhatWasKept) {
  constexpr const char* kKept = "The captured video was kept. Open kovane capture to recover it.";
  struct Case {
    const char* name;
    RecorderState state;
    std::optional<std::string> capture;  // file content; none: no capture path
    bool notifications;
    RecorderState after;
    const char* journal;
    const char* title;  // none: no notification
    std::string body;
    bool full_disk = false;  // a full disk ends the session; its free space is 0 bytes now
    std::optional<double> kept_seconds;
  };
  // The length in the message is cut to whole seconds, so 4.9 reads 00:00:04, and without a length
  // the "after" part is dropped. A recorder already Completed refuses to move to Failed, yet the
  // error, the journal and the event still go out.
  const Case cases[] = {
      {"capture with content", RecorderState::Recording, "frames", true, RecorderState::Failed, "interrupted|Boom.",
       "Recording couldn't be finished", kKept},
      {"notifications off", RecorderState::Paused, "frames", false, RecorderState::Failed, "interrupted|Boom.", nullptr,
       ""},
      {"empty capture", RecorderState::Stopping, "", true, RecorderState::Failed, "failed|Boom.", nullptr, ""},
      {"no capture path", RecorderState::Preparing, std::nullopt, true, RecorderState::Failed, "failed|Boom.", nullptr,
       ""},
      {"refused transition keeps the state", RecorderState::Completed, std::nullopt, true, RecorderState::Completed,
       "failed|Boom.", nullptr, ""},
      // The disk guard's stop that could not write the end: what was kept, and how long it is.
      {"full disk, capture kept", RecorderState::Stopping, "frames", true, RecorderState::Failed, "interrupted|Boom.",
       "Recording couldn't be finished",
       std::string("Only 0 bytes of disk space is left. kovane capture stopped the recording after 00:00:04 to keep "
                   "it safe. ") +
           kKept,
       true, 4.9},
      {"full disk, length unknown", RecorderState::Stopping, "frames", true, RecorderState::Failed, "interrupted|Boom.",
       "Recording couldn't be finished",
       std::string("Only 0 bytes of disk space is left. kovane capture stopped the recording to keep it safe. ") +
           kKept,
       true},
      {"full disk, nothing kept", RecorderState::Stopping, "", true, RecorderState::Failed, "failed|Boom.",
       "Disk space is critically low",
       "Only 0 bytes of disk space is left. kovane capture stopped the recording to keep it safe.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestCore t;
    // The row's temp_path is the same in every case while the outcome differs, so the verdict
    // comes from the live session's capture_path set below.
    t.sql(
        "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at) "
        "VALUES ('S', 'recording', '/tmp/x', '{}', '{}', 't', 't')");
    t.edit_settings([&](settings::Settings& s) { s.notifications.enabled = c.notifications; });
    t.start_session("S", c.state);
    if (c.capture) {
      const auto path = t.tree.write("data/sessions/S/capture.mov", *c.capture);
      t.core->recorder->with_session([&](Session& s) { s.capture_path = path; });
    }
    t.core->recorder->with_session([&](Session& s) {
      s.full_disk = c.full_disk;
      // What the disk guard read at its last tick: the notice reads the space anew.
      s.metrics = RecorderMetrics{};
      s.metrics->available_bytes = 155'000'000;
    });
    // The probe answers 0 while the metrics still say 155,000,000, so a text with "0 bytes" can
    // only come from a new reading.
    t.core->recorder->free_space_probe = []() -> AppResult<std::uint64_t> { return 0; };
    // Starting minimised lets the checks below see the window brought back: exactly one request,
    // with false, and the flag cleared.
    t.core->recorder->window_minimised = true;

    const AppError returned =
        fail_session(t.core, "S", AppError{AppErrorCode::RecordingFailed, "Boom."}, c.kept_seconds);
    EXPECT_EQ(returned.message, "Boom.");
    const auto snapshot = recorder_snapshot(*t.core);
    EXPECT_EQ(snapshot.state, c.after);
    ASSERT_TRUE(snapshot.error);
    EXPECT_EQ(snapshot.error->code, AppErrorCode::RecordingFailed);
    EXPECT_EQ(journal_row(t), c.journal);

    const auto states = t.host->events_named("recorder://state");
    // Exactly one state event, also where the transition was refused, so the page learns of the
    // error either way.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].payload["error"]["message"], "Boom.");
    EXPECT_EQ(t.host->window_requests, std::vector<bool>{false});
    EXPECT_FALSE(t.core->recorder->window_minimised);
    if (c.title != nullptr) {
      ASSERT_EQ(t.host->notifications.size(), 1u);
      EXPECT_EQ(t.host->notifications[0].first, c.title);
      EXPECT_EQ(t.host->notifications[0].second, c.body);
    } else {
      EXPECT_TRUE(t.host->notifications.empty());
    }
    // The page hears of a full disk too, with the space as it is when the session ends.
    const auto warnings = t.host->events_named("storage://warning");
    ASSERT_EQ(warnings.size(), c.full_disk ? 1u : 0u);
    if (c.full_disk) {
      EXPECT_EQ(warnings[0].payload["level"], "critical");
      EXPECT_EQ(warnings[0].payload["available_bytes"], 0);
      // rfind with position 0 tests only the start of the string: the notification must begin with
      // the warning's message, and may go on with the sentence about the kept video.
      EXPECT_EQ(std::string(c.body).rfind(warnings[0].payload["message"].get<std::string>(), 0), 0u);
    }
  }
}

// A source counts as recorded only if the file has an audio track and the configuration asked for
// it. With both sources chosen but has_audio false, both flags are false; with the configuration
// lost they are false too, although the track exists.
TEST(ProbeCapture, ReadsTheCaptureFileWithTheSessionsAudioChoices) {
  const json probe{{"duration_seconds", 3.5}, {"width", 1920},     {"height", 1080},   {"fps", 60},
                   {"codec", "hevc"},         {"file_size", 4096}, {"has_audio", true}};
  struct Case {
    const char* name;
    std::optional<RecordingConfig> config;
    bool audio;
    bool microphone;
    bool system_audio;
  };
  const Case cases[] = {
      {"both sources", RecordingConfig{.system_audio = true, .microphone = true}, true, true, true},
      {"microphone only", RecordingConfig{.microphone = true}, true, true, false},
      {"no audio track", RecordingConfig{.system_audio = true, .microphone = true}, false, false, false},
      {"configuration lost", std::nullopt, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestCore t;
    json reply = probe;
    reply["has_audio"] = c.audio;
    t.native->answer("probe_media", reply);
    t.core->recorder->with_session([&](Session& s) {
      s.capture_path = "/lib/sessions/S/capture.mp4";
      s.config = c.config;
    });
    const auto result = runtime::block_on(probe_capture(t.core));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->output_path, "/lib/sessions/S/capture.mp4");
    EXPECT_EQ(result->duration_seconds, 3.5);
    EXPECT_EQ(result->width, 1920u);
    EXPECT_EQ(result->codec, "hevc");
    EXPECT_EQ(result->file_size, 4096u);
    EXPECT_EQ(result->has_microphone, c.microphone);
    EXPECT_EQ(result->has_system_audio, c.system_audio);
    // The scripted reply has no frame count, so the result reports 0 instead of an estimate from
    // duration and rate.
    EXPECT_EQ(result->frames_written, 0u);
    EXPECT_FALSE(result->camera_track);
    EXPECT_EQ(t.native->calls_of("probe_media").at(0).params, (json{{"path", "/lib/sessions/S/capture.mp4"}}));
  }
}

// Without a capture path the call fails before anything native is asked. With one, the probe's own
// error reaches the caller with its message unchanged.
TEST(ProbeCapture, FailsWithoutACaptureFileOrWithTheProbesError) {
  testing::TestCore t;
  auto lost = runtime::block_on(probe_capture(t.core));
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().code, AppErrorCode::Internal);
  EXPECT_EQ(lost.error().message, "The recording file location was lost.");
  EXPECT_TRUE(t.native->calls().empty());

  t.core->recorder->with_session([](Session& s) { s.capture_path = "/lib/x.mp4"; });
  t.native->answer("probe_media", std::unexpected(AppError{AppErrorCode::Io, "Unreadable."}));
  auto failed = runtime::block_on(probe_capture(t.core));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Unreadable.");
}

}  // namespace
}  // namespace kovane::recorder
