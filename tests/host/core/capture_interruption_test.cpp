/*
 * Checks what happens when the system ends a capture that the user did not stop. A Scene pairs a
 * journal row with a recorder session of the same id, and handle_capture_interrupted is then run
 * on it. A stale event must change nothing, an unusable capture must fail the session, and a
 * playable one must be saved like a normal stop. The outcome is read from several places that have
 * to agree: the recorder's snapshot, the journal row, the native calls, and the events and notices
 * sent to the host.
 */
#include "core/capture_interruption.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

#include "host/core/test_core.h"
#include "host/database/log_capture.h"
#include "recorder/config.h"

namespace kovane {
namespace {

using nlohmann::json;
using recorder::RecorderState;

// A message counts as blank when it holds nothing but white space, including the no-break space
// U+00A0 and the ideographic space U+3000. Any other message is kept exactly, with its outer
// spaces.
TEST(InterruptionError, MapsTheCodeAndFillsABlankMessage) {
  struct Case {
    const char* code;
    const char* message;
    AppErrorCode expected_code;
    const char* expected_message;
  };
  // The code names are those of the native layer: "IoError" becomes Io, while "Io" itself is not
  // known and falls back to Internal, as any new name does. A blank message is then filled in to
  // suit the resulting code.
  const Case cases[] = {
      {"DisplayUnavailable", "", AppErrorCode::DisplayUnavailable, "The selected display is no longer available."},
      {"DisplayUnavailable", "   ", AppErrorCode::DisplayUnavailable, "The selected display is no longer available."},
      {"DisplayUnavailable", "\t\u00a0\u3000", AppErrorCode::DisplayUnavailable,
       "The selected display is no longer available."},
      {"DisplayUnavailable", "  Unplugged.  ", AppErrorCode::DisplayUnavailable, "  Unplugged.  "},
      {"IoError", "Disk gone.", AppErrorCode::Io, "Disk gone."},
      {"Io", "", AppErrorCode::Internal, "Something went wrong."},
      {"SomethingNew", "", AppErrorCode::Internal, "Something went wrong."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + "/" + c.message);
    const AppError error = interruption_error({"s", c.code, c.message});
    EXPECT_EQ(error.code, c.expected_code);
    EXPECT_EQ(error.message, c.expected_message);
  }
}

// A library with a journal row for session "S" and a recorder that may be running it.
struct Scene {
  // The row starts in the state 'recording' whatever state the recorder is given later, so an
  // untouched row can be recognised by that word.
  Scene() {
    t.sql(
        "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at) "
        "VALUES ('S', 'recording', '/tmp/x', '{}', '{}', 't', 't')");
  }

  // Without a file the session has no capture path at all; with a file but no content the path
  // leads to an empty one. The handler is expected to treat both as nothing to recover.
  void live_session(RecorderState state, bool with_file, bool with_content = true) {
    t.start_session("S", state);
    if (!with_file) return;
    // The word has six bytes, which agrees with the file_size of 6 in the scripted probe answers.
    const auto capture = t.tree.write("data/sessions/S/capture.mp4", with_content ? "frames" : "");
    t.core->recorder->with_session([&](recorder::Session& s) { s.capture_path = capture; });
  }

  // Returns only when the handler has finished, so the checks after it need no waiting.
  void interrupt(std::string session, std::string code = "DisplayUnavailable", std::string message = "") {
    runtime::block_on(handle_capture_interrupted(t.core, {std::move(session), std::move(code), std::move(message)}));
  }

  // Reads the row from the database itself, so it shows what would be found after a restart and
  // not what the recorder holds in memory.
  std::string journal_state() {
    return t.core->db->with([](database::Connection& c) {
      auto stmt = c.prepare("SELECT state FROM recording_sessions WHERE id = 'S'");
      (void)stmt->step();
      return stmt->column_text(0);
    });
  }

  testing::TestCore t;
};

// An event counts only if it names the current session and that session is still capturing.
// Stopping and Failed mean that something else is already ending it, or has ended it.
TEST(CaptureInterruption, StaleEventsChangeNothing) {
  struct Case {
    const char* name;
    const char* event_session;
    RecorderState state;
  };
  const Case cases[] = {
      {"another session", "OTHER", RecorderState::Recording},
      {"already stopping", "S", RecorderState::Stopping},
      {"already failed", "S", RecorderState::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    // Must exist before the interruption, or its log lines would be missed.
    testing::LogCapture logs;
    scene.live_session(c.state, true);
    scene.interrupt(c.event_session);
    EXPECT_EQ(recorder_snapshot(*scene.t.core).state, c.state);
    // Not even a probe is made, so the event is turned away before the capture file is looked at.
    EXPECT_TRUE(scene.t.native->calls().empty());
    EXPECT_TRUE(scene.t.host->emitted.empty());
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_EQ(scene.journal_state(), "recording");
  }
}

// The session fails in every case, but the journal tells two outcomes apart: "failed" when there
// is nothing to keep, and "interrupted" when the file has content that a later recovery may use.
TEST(CaptureInterruption, UnusableCaptureFailsTheSessionAndSyncsTheDock) {
  struct Case {
    const char* name;
    RecorderState state;
    bool file;
    bool content;
    std::optional<json> probe;  // none: the probe fails
    const char* journal;
  };
  // The last case has a readable file whose duration is 0.0, so a probe that succeeds is not
  // enough for the capture to be saved.
  const Case cases[] = {
      {"no capture file known", RecorderState::Recording, false, false, std::nullopt, "failed"},
      {"probe fails on an empty file", RecorderState::Paused, true, false, std::nullopt, "failed"},
      {"zero duration keeps the file for recovery", RecorderState::Recording, true, true,
       json{{"duration_seconds", 0.0}, {"width", 10}, {"height", 10}, {"fps", 30}, {"codec", "h264"}, {"file_size", 6}},
       "interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    auto& t = scene.t;
    testing::LogCapture logs;
    scene.live_session(c.state, c.file, c.content);
    if (c.probe) {
      t.native->answer("probe_media", *c.probe);
    } else {
      // Scripted in the case without a file too, although the calls checked below show that no
      // probe is made there.
      t.native->answer("probe_media", std::unexpected(AppError{AppErrorCode::Internal, "unreadable"}));
    }
    scene.interrupt("S", "DisplayUnavailable", "");

    const auto snapshot = recorder_snapshot(*t.core);
    EXPECT_EQ(snapshot.state, RecorderState::Failed);
    ASSERT_TRUE(snapshot.error);
    EXPECT_EQ(snapshot.error->code, AppErrorCode::DisplayUnavailable);
    // The blank message sent above has been replaced by the standard one for its code.
    EXPECT_EQ(snapshot.error->message, "The selected display is no longer available.");
    EXPECT_EQ(scene.journal_state(), c.journal);
    EXPECT_EQ(t.host->events_named("recorder://state").size(), 1u);
    // The user gets a notice only when something was kept for recovery; otherwise the page learns
    // of the failure from the state event.
    EXPECT_EQ(t.host->notifications.size(), std::string(c.journal) == "interrupted" ? 1u : 0u);

    // The dock leaves its recording state: it follows the settings again (shown by default).
    auto methods = t.native->methods();
    // The probe comes before the panel calls and happens only when a capture path is known, even
    // if that file is empty. It is taken off the list so that the remaining calls can be compared
    // in one way for all cases.
    if (c.file) {
      ASSERT_FALSE(methods.empty());
      EXPECT_EQ(methods.front(), "probe_media");
      methods.erase(methods.begin());
    }
    EXPECT_EQ(methods,
              (std::vector<std::string>{"show_capture_panel", "update_capture_panel", "update_camera_bubble"}));
    const auto recorder_lines = logs.messages_of("kovane_capture_lib::recorder");
    // Guards the index on the next line. Further lines may follow; only the first is fixed, and it
    // names the code.
    ASSERT_GE(recorder_lines.size(), 1u);
    EXPECT_EQ(recorder_lines[0], "capture interrupted by the system: DisplayUnavailable");
  }
}

TEST(CaptureInterruption, PlayableCaptureGoesToTheFinishPath) {
  Scene scene;
  auto& t = scene.t;
  // The finished file is moved to this folder, so it has to lie inside the test's tree.
  t.edit_settings([&](settings::Settings& s) { s.storage.recordings_dir = (t.tree / "Recordings").string(); });
  scene.live_session(RecorderState::Recording, true);
  // Both tests that end in a saved recording give the session a config; the one whose sessions
  // fail does without.
  t.core->recorder->with_session([](recorder::Session& s) { s.config = recorder::RecordingConfig{}; });
  // A duration above zero is what separates this capture from the one that fails the session in
  // the test before.
  t.native->answer("probe_media", json{{"duration_seconds", 4.5},
                                       {"width", 1280},
                                       {"height", 720},
                                       {"fps", 30},
                                       {"codec", "h264"},
                                       {"file_size", 6}});
  scene.interrupt("S", "WindowUnavailable", "The window closed.");
  // The capture is saved as a stopped one would be, and the user is told why it ended.
  const auto snapshot = recorder_snapshot(*t.core);
  EXPECT_EQ(snapshot.state, RecorderState::Completed);
  // The session ends as completed, so the reason for the interruption is not kept as an error and
  // reaches the user only in the notice.
  EXPECT_FALSE(snapshot.error);
  EXPECT_TRUE(snapshot.completed_recording_id);
  EXPECT_EQ(scene.journal_state(), "completed");
  // The file leaves the session's folder, and the stored path checked below leads to it in the
  // recordings folder.
  EXPECT_FALSE(std::filesystem::exists(t.tree / "data/sessions/S/capture.mp4"));
  const std::string stored = t.core->db->with([](database::Connection& c) {
    auto stmt = c.prepare("SELECT file_path FROM recordings");
    (void)stmt->step();
    return stmt->column_text(0);
  });
  EXPECT_EQ(std::filesystem::path(stored).parent_path(), t.tree / "Recordings");
  EXPECT_TRUE(std::filesystem::exists(stored));
  ASSERT_FALSE(t.host->notifications.empty());
  // The event's own message comes first, followed by the sentence that the recording was saved.
  EXPECT_EQ(t.host->notifications[0], std::make_pair(std::string("Recording stopped"),
                                                     std::string("The window closed. The recording was saved.")));
  const auto probes = t.native->calls_of("probe_media");
  ASSERT_GE(probes.size(), 1u);
  // The first probe is made while the file is still in the session's folder. Later probes are
  // allowed, so only the first is compared.
  EXPECT_EQ(probes[0].params, (json{{"path", (t.tree / "data/sessions/S/capture.mp4").string()}}));
}

// When writing failed on a full disk the notice says so, and how much of the recording was kept
// (the length of what the file holds), with the free space as it is when the notice is made; any
// other end keeps its own reason.
TEST(CaptureInterruption, AFullDiskIsNamedWithTheLengthKept) {
  struct Case {
    const char* name;
    const char* code;
    const char* message;
    std::uint64_t free;                  // when the write failed
    std::optional<std::uint64_t> later;  // from the recording's storing on
    bool guard_found_it;                 // the disk guard's tick found it critical first
    const char* body;
  };
  // The second case has 155 MB free when the write fails and still counts as a full disk, because
  // the message says so; the 0 bytes come from the later reading. In the third the guard's mark
  // decides, though 50 GB are free by the time of the notice. The last has no space either, but
  // its code is not a failed write, so its own reason stays.
  const Case cases[] = {
      {"writing failed on a full disk", "RecordingFailed",
       "The writer failed while writing the picture: No space left on device", 0, std::nullopt, false,
       "Only 0 bytes of disk space is left. kovane capture stopped the recording after 00:00:04 to keep it safe. "
       "The recording was saved."},
      {"the space read when the notice is made", "RecordingFailed",
       "The writer failed while writing the picture: No space left on device", 155'000'000, 0, false,
       "Only 0 bytes of disk space is left. kovane capture stopped the recording after 00:00:04 to keep it safe. "
       "The recording was saved."},
      {"the guard found it first, space freed since", "RecordingFailed",
       "The writer failed while writing the picture: No space left on device", 0, 50'000'000'000, true,
       "Only 50.0 GB of disk space is left. kovane capture stopped the recording after 00:00:04 to keep it safe. "
       "The recording was saved."},
      {"writing failed with space left", "RecordingFailed", "The writer failed while writing the picture: I/O error",
       50'000'000'000, std::nullopt, false,
       "The writer failed while writing the picture: I/O error The recording was saved."},
      {"the display went away on a full disk", "DisplayUnavailable", "The display went away.", 0, std::nullopt, false,
       "The display went away. The recording was saved."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    auto& t = scene.t;
    t.edit_settings([&](settings::Settings& s) { s.storage.recordings_dir = (t.tree / "Recordings").string(); });
    scene.live_session(RecorderState::Recording, true);
    t.core->recorder->with_session([&](recorder::Session& s) {
      s.config = recorder::RecordingConfig{};
      // Stands for the mark that the disk guard leaves on the session when it finds the space
      // critical before the event arrives.
      s.full_disk = c.guard_found_it;
    });
    // Shared by the two hooks below, which are kept in the recorder and may be called from another
    // thread, hence the shared ownership and the atomic.
    auto free = std::make_shared<std::atomic<std::uint64_t>>(c.free);
    t.core->recorder->free_space_probe = [free]() -> AppResult<std::uint64_t> { return free->load(); };
    // Changes the free space at the step named "stored", so a notice made from an earlier reading
    // would show the wrong number. Without a later value the space stays as it was.
    t.core->recorder->finish_checkpoint = [free, later = c.later](std::string_view step) {
      if (step == "stored" && later) *free = *later;
    };
    // The length in the notice is cut to whole seconds and not rounded: 4.9 becomes 00:00:04.
    t.native->answer("probe_media", json{{"duration_seconds", 4.9},
                                         {"width", 1280},
                                         {"height", 720},
                                         {"fps", 30},
                                         {"codec", "h264"},
                                         {"file_size", 6}});
    scene.interrupt("S", c.code, c.message);
    EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Completed);
    // Exactly one notice, so the full disk and the interruption are not announced separately.
    ASSERT_EQ(t.host->notifications.size(), 1u);
    EXPECT_EQ(t.host->notifications[0], std::make_pair(std::string("Recording stopped"), std::string(c.body)));
    // The page is told a full disk stopped it, in the same words.
    const auto warnings = t.host->events_named("storage://warning");
    // The expected text itself tells which cases count as a full disk, as only those begin with
    // "Only ".
    const bool full = std::string_view(c.body).starts_with("Only ");
    ASSERT_EQ(warnings.size(), full ? 1u : 0u);
    if (full) {
      EXPECT_EQ(warnings[0].payload["level"], "critical");
      // The number is the space at the time of the notice: the later value where the case has one,
      // and otherwise the first.
      EXPECT_EQ(warnings[0].payload["available_bytes"], c.later.value_or(c.free));
      // The notice is the warning's message with the closing sentence added, so the two cannot
      // drift apart in wording.
      EXPECT_EQ(warnings[0].payload["message"].get<std::string>() + " The recording was saved.", c.body);
    }
  }
}

TEST(CaptureInterruption, WaitsForTheRecorderOperationThatHoldsTheLock) {
  Scene scene;
  auto& t = scene.t;
  scene.live_session(RecorderState::Recording, true);
  // Takes the recorder's operation lock and holds its guard, as a running stop would. The lock is
  // passed as a parameter, which the coroutine keeps in its own frame.
  auto operation =
      runtime::block_on([](runtime::AsyncMutex& lock) -> runtime::Task<std::optional<runtime::AsyncMutex::Guard>> {
        co_return co_await lock.lock();
      }(t.core->recorder->operation_lock()));
  // Started on the task pool, so this thread stays free to change the session and let go of the
  // lock while the handler waits.
  auto handled = asio::co_spawn(runtime::task_pool(),
                                handle_capture_interrupted(t.core, {"S", "DisplayUnavailable", ""}), asio::use_future);
  // A stop holding the lock ends the session before the handler may look at it.
  t.core->recorder->with_session([](recorder::Session& s) { s.state = RecorderState::Completed; });
  { auto released = std::move(operation); }
  // Waits for the handler, and would throw here anything that it threw.
  handled.get();
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Completed);
  // The handler must judge the session after it has the lock. Had it relied on a look taken before
  // waiting, it could have seen Recording and gone on to probe the file.
  EXPECT_TRUE(t.native->calls().empty());
}

}  // namespace
}  // namespace kovane
