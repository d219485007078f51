#include "export/native_events.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "export/finish.h"
#include "export/job_table.h"
#include "host/core/test_core.h"
#include "host/database/log_capture.h"

namespace kovane::exports {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Starts with one running and one completed job, so a test can aim an event at either, or at an id
// that isn't in the table.
struct Jobs {
  Jobs() {
    add("run", ExportJobState::Running);
    add("done", ExportJobState::Completed);
  }
  void add(const std::string& id, ExportJobState state, seconds age = seconds(0)) {
    std::lock_guard lock(t.core->export_jobs->mutex);
    // Assigning replaces a job of the same id, which is how a test swaps "run" for an older one.
    // The age is taken off the present time, so seconds(10) gives a job that seems ten seconds old
    // without any waiting.
    t.core->export_jobs->jobs[id] = ExportJobEntry{
        .job = ExportJob{.id = id, .recording_id = "r", .output_path = "/out/" + id + ".mp4", .state = state},
        .started = std::chrono::steady_clock::now() - age};
  }
  void send(std::string event, json data) { handle_native_event(t.core, native::NativeEvent{std::move(event), data}); }
  ExportJob job(const std::string& id) {
    // Returns a copy made under the lock, so the caller can read it after the lock is gone. An
    // unknown id throws from at() and does not add an empty job.
    std::lock_guard lock(t.core->export_jobs->mutex);
    return t.core->export_jobs->jobs.at(id).job;
  }
  testing::TestCore t;
};

TEST(ExportEvents, ProgressMovesRunningJobsOnlyWithAnEstimateOnceItMeansSomething) {
  struct Case {
    const char* name;
    seconds age;
    json data;
    std::optional<double> stored;  // none: nothing changes or is emitted
    std::optional<double> estimate;
  };
  // The estimate scales the time spent by what is left: half done after ten seconds gives 10 * 0.5
  // / 0.5 = 10 more. With only 0.01 done, or no time passed, there is no estimate, though the
  // progress itself is stored. Values outside 0 to 1 are clamped, so 1.7 is kept as 1.0 and -0.2
  // as 0.0.
  const Case cases[] = {
      {"half after ten seconds", seconds(10), json{{"job_id", "run"}, {"progress", 0.5}}, 0.5, 10.0},
      {"too little done to tell", seconds(10), json{{"job_id", "run"}, {"progress", 0.01}}, 0.01, std::nullopt},
      {"too early to tell", seconds(0), json{{"job_id", "run"}, {"progress", 0.5}}, 0.5, std::nullopt},
      {"past the end", seconds(0), json{{"job_id", "run"}, {"progress", 1.7}}, 1.0, std::nullopt},
      {"below zero", seconds(0), json{{"job_id", "run"}, {"progress", -0.2}}, 0.0, std::nullopt},
      {"finished job", seconds(10), json{{"job_id", "done"}, {"progress", 0.5}}, std::nullopt, std::nullopt},
      {"unknown job", seconds(10), json{{"job_id", "nope"}, {"progress", 0.5}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    jobs.add("run", ExportJobState::Running, c.age);
    jobs.send("export_progress", c.data);
    const auto events = jobs.t.host->events_named("export://updated");
    if (!c.stored) {
      EXPECT_TRUE(events.empty());
      // The completed job keeps the 0.0 it was added with, whether the event named it or a job
      // that doesn't exist.
      EXPECT_EQ(jobs.job("done").progress, 0.0);
      continue;
    }
    const ExportJob job = jobs.job("run");
    EXPECT_EQ(job.progress, *c.stored);
    ASSERT_EQ(job.estimated_seconds_remaining.has_value(), c.estimate.has_value());
    // The clock goes on between adding the job and handling the event, so the estimate comes out
    // slightly above 10 and needs the tolerance.
    if (c.estimate) EXPECT_NEAR(*job.estimated_seconds_remaining, *c.estimate, 0.5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["id"], "run");
    EXPECT_EQ(events[0].payload["progress"], *c.stored);
  }
}

TEST(ExportEvents, FailureSetsTheStateAndTheError) {
  struct Case {
    const char* name;
    const char* job;
    const char* code;
    const char* message;
    ExportJobState state;
    AppErrorCode error_code;
    const char* error_message;
  };
  // The event's code is translated, not copied: "Internal" ends as ExportFailed, and "IoError" as
  // Io. A message of spaces alone gives way to a general sentence. The last case shows that a
  // failure, unlike progress, still applies to a job that is already completed.
  const Case cases[] = {
      {"cancelled", "run", "Cancelled", "Stopped.", ExportJobState::Cancelled, AppErrorCode::Cancelled, "Stopped."},
      {"internal becomes export failed", "run", "Internal", "Broke.", ExportJobState::Failed,
       AppErrorCode::ExportFailed, "Broke."},
      {"blank message", "run", "IoError", "  ", ExportJobState::Failed, AppErrorCode::Io, "The export failed."},
      {"terminal events ignore the state", "done", "EncoderInitializationFailed", "No encoder.", ExportJobState::Failed,
       AppErrorCode::EncoderInitializationFailed, "No encoder."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    jobs.send("export_failed", json{{"job_id", c.job}, {"code", c.code}, {"message", c.message}});
    const ExportJob job = jobs.job(c.job);
    EXPECT_EQ(job.state, c.state);
    ASSERT_TRUE(job.error);
    EXPECT_EQ(job.error->code, c.error_code);
    EXPECT_EQ(job.error->message, c.error_message);
    ASSERT_EQ(jobs.t.host->events_named("export://updated").size(), 1u);
  }
}

TEST(ExportEvents, UnreadableEventsAreLoggedAndUnknownJobsDropped) {
  // Has to exist before the events are sent, or their log lines would be missed.
  testing::LogCapture log;
  Jobs jobs;
  jobs.send("export_failed", json{{"job_id", "nope"}, {"code", "Internal"}, {"message", "x"}});
  // This one lacks its message and the next has text for a number, so neither can be read and
  // "run" stays as it was.
  jobs.send("export_failed", json{{"job_id", "run"}, {"code", "Internal"}});
  jobs.send("export_progress", json{{"job_id", "run"}, {"progress", "half"}});
  EXPECT_TRUE(jobs.t.host->emitted.empty());
  EXPECT_EQ(jobs.job("run").state, ExportJobState::Running);
  // Two, not three: the event for "nope" reads well and is dropped without a log line.
  EXPECT_EQ(log.messages_of("kovane_capture_lib::export").size(), 2u);
}

TEST(ExportEvents, AFinishedEventsWarningsAreOptionalTextsWithinBounds) {
  const std::string accented = [] {
    std::string s = "a";
    for (int i = 0; i < 1000; ++i) s += "\u00e9";  // two bytes each, the 512th across the bound
    return s;
  }();
  struct Case {
    const char* name;
    json warnings;                                 // discarded: the member is left out
    std::optional<std::vector<std::string>> read;  // none: the event does not read
  };
  // A missing or null list means no warnings, but one wrong element makes the whole event
  // unreadable. Beyond the limits the list is shortened instead: 20 warnings become 16, and a text
  // stops at the last whole character within 1024 bytes. Here that is 1 + 511 * 2 = 1023 bytes,
  // since one more byte would split an accented letter.
  const Case cases[] = {
      {"left out", json::value_t::discarded, std::vector<std::string>{}},
      {"null", nullptr, std::vector<std::string>{}},
      {"sentences in order", {"One.", "Two."}, std::vector<std::string>{"One.", "Two."}},
      {"not only texts", {"One.", 3}, std::nullopt},
      {"not a list", "One.", std::nullopt},
      {"too many", json(std::vector<std::string>(20, "Again.")), std::vector<std::string>(16, "Again.")},
      {"too long, cut between characters", {accented}, std::vector<std::string>{accented.substr(0, 1023)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json data = {{"job_id", "run"}, {"output_path", "/out/run.mp4"}, {"file_size", 5}};
    // The discarded value only marks the case; putting it into the event would not be the same as
    // leaving the member out.
    if (!c.warnings.is_discarded()) data["warnings"] = c.warnings;
    const auto read = read_export_finished_event(data);
    ASSERT_EQ(read.has_value(), c.read.has_value()) << (read ? "" : read.error());
    if (read) EXPECT_EQ(read->warnings, *c.read);
  }
}

// The finish of jobs whose files the test writes itself, with the probe of a video answered.
struct Finishing : Jobs {
  // The probe describes a video of 4 seconds and 7 bytes, unlike both the source's 10 seconds and
  // the 5 bytes of "movie", so a test can tell which of them a stored value came from.
  Finishing() {
    t.native->answer("probe_media", json{{"duration_seconds", 4.0},
                                         {"width", 640},
                                         {"height", 360},
                                         {"fps", 30.0},
                                         {"codec", "h264"},
                                         {"file_size", 7},
                                         {"has_audio", true},
                                         {"playable", true}});
    t.sql(
        "INSERT INTO recordings (id, file_path, title, duration, created_at, updated_at, status, microphone_enabled) "
        "VALUES ('src', '/library/src.mp4', 'Source', 10, 't', 't', 'completed', 1)");
  }
  std::string file(const std::string& name, const std::string& content = "movie") {
    const auto path = (t.tree / name).string();
    std::ofstream(path) << content;
    return path;
  }
  // The caller's entry brings the extras, such as subtitles or a completion; the job and the title
  // in it are overwritten here. The lock is needed only for the move into the table.
  void add_entry(const std::string& id, const std::string& output, ExportPreset preset, ExportJobEntry entry = {}) {
    entry.job = ExportJob{.id = id, .recording_id = "src", .output_path = output, .preset = preset};
    entry.title = "Demo (Edited)";
    std::lock_guard lock(t.core->export_jobs->mutex);
    t.core->export_jobs->jobs[id] = std::move(entry);
  }
};

TEST(ExportFinish, AFinishedVideoBecomesALibraryRecordingWithItsSubtitleFiles) {
  Finishing f;
  const std::string output = f.file("Demo (Edited).mp4");
  f.file("Demo (Edited).srt", "mine");  // already there: kept, and the job says so
  // One cue with both subtitle formats asked for, so the .srt meets the existing file while the
  // .vtt can be written.
  f.add_entry("job", output, ExportPreset::P1080,
              ExportJobEntry{.subtitles = SubtitlePlan{{{3.5, 5.25, "A & B <ok>"}}, true, true}});
  runtime::block_on(finish(f.t.core, "job", output, 5));

  const ExportJob job = f.job("job");
  ASSERT_EQ(job.state, ExportJobState::Completed) << (job.error ? job.error->message : "");
  EXPECT_EQ(job.progress, 1.0);
  ASSERT_TRUE(job.result_recording_id);
  const std::string vtt = (f.t.tree / "Demo (Edited).vtt").string();
  // Only the file that was really written is listed.
  EXPECT_EQ(job.subtitle_paths, std::vector<std::string>{vtt});
  // A subtitle file that can't be saved costs the job a warning, not its completed state.
  EXPECT_EQ(job.warning,
            "The video was exported, but its subtitle file wasn't saved: Demo (Edited).srt already "
            "exists, so it wasn't replaced.");
  std::ifstream written(vtt);
  // The seconds become full timestamps, 3.5 as 00:00:03.500, and the characters &, < and > are
  // escaped because WebVTT gives them a meaning in cue text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            "WEBVTT\n\n00:00:03.500 --> 00:00:05.250\nA &amp; B &lt;ok&gt;\n\n");

  auto stored = database::recording_by_id(*f.t.core->db, *job.result_recording_id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, "Demo (Edited)");
  EXPECT_EQ(stored->file_path, output);
  // Both of those are 5 here; the probe's 7 is not used.
  EXPECT_EQ(stored->file_size, 5u);  // the larger of the reported size and the file's own
  // Measured by the probe, not taken from the source's 10 seconds.
  EXPECT_EQ(stored->duration, 4.0);
  EXPECT_TRUE(stored->microphone_enabled);
  EXPECT_EQ(f.t.host->events_named("library://changed").size(), 1u);
  EXPECT_EQ(f.t.host->notifications,
            (std::vector<std::pair<std::string, std::string>>{{"Export completed.", "Demo (Edited).mp4"}}));
}

TEST(ExportFinish, OtherEndingsTouchNeitherTheLibraryNorTheirFile) {
  struct Case {
    const char* name;
    ExportPreset preset;
    // Such a job sends no updates and no notification; its completion is the way its end is heard.
    bool internal;
    std::string reported;  // empty: the job's own path
    bool notifications_on;
    ExportJobState state;
    std::size_t updates;
    std::size_t notified;
  };
  // The first two are not videos for the library. The third reports a path that isn't the job's
  // own, which fails the job, and the fourth completes without the user being shown anything.
  const Case cases[] = {
      {"a GIF", ExportPreset::Gif, false, "", true, ExportJobState::Completed, 1, 1},
      {"sound only, quietly", ExportPreset::AudioOnly, false, "", false, ExportJobState::Completed, 1, 0},
      {"written somewhere else", ExportPreset::P1080, false, "/elsewhere.mp4", true, ExportJobState::Failed, 1, 0},
      {"the program's own", ExportPreset::HighQuality, true, "", true, ExportJobState::Completed, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Finishing f;
    f.t.edit_settings([&](settings::Settings& s) { s.notifications.enabled = c.notifications_on; });
    const std::string output = f.file("out");
    // Empty until the completion is called, so a completion that never ran differs from one that
    // got an error.
    std::optional<AppResult<ExportOutcome>> heard;
    f.add_entry("job", output, c.preset,
                ExportJobEntry{.completion = [&](AppResult<ExportOutcome> o) { heard = std::move(o); },
                               .internal = c.internal});
    const std::string reported = c.reported.empty() ? output : c.reported;
    runtime::block_on(finish(f.t.core, "job", reported, 5));
    const ExportJob job = f.job("job");
    EXPECT_EQ(job.state, c.state);
    EXPECT_FALSE(job.result_recording_id);
    EXPECT_EQ(f.t.host->events_named("export://updated").size(), c.updates);
    EXPECT_TRUE(f.t.host->events_named("library://changed").empty());
    EXPECT_EQ(f.t.host->notifications.size(), c.notified);
    // The probe serves the library entry, so an ending that stores nothing must not ask for it.
    EXPECT_TRUE(f.t.native->calls_of("probe_media").empty());
    EXPECT_TRUE(std::filesystem::exists(output));
    ASSERT_TRUE(heard);
    if (c.state == ExportJobState::Completed) {
      // The outcome carries the job's path and the reported size.
      EXPECT_EQ(*heard, (ExportOutcome{output, 5}));
    } else {
      EXPECT_EQ(heard->error().message, "The export was written somewhere unexpected and was discarded.");
    }
  }
}

}  // namespace
}  // namespace kovane::exports
