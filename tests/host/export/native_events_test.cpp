#include "export/native_events.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export/finish.h"
#include "host/core/test_core.h"

namespace kovane::exports {
namespace {

using nlohmann::json;

struct Jobs {
  Jobs() {
    for (auto state : {ExportJobState::Running, ExportJobState::Completed}) {
      const std::string id = state == ExportJobState::Running ? "run" : "done";
      t.core->export_jobs->jobs[id] =
          ExportJob{.id = id, .recording_id = "r", .output_path = "/out/" + id + ".mp4", .state = state};
    }
  }
  void send(std::string event, json data) { handle_native_event(t.core, native::NativeEvent{std::move(event), data}); }
  ExportJob job(const std::string& id) {
    std::lock_guard lock(t.core->export_jobs->mutex);
    return t.core->export_jobs->jobs.at(id);
  }
  testing::TestCore t;
};

TEST(ExportEvents, ProgressMovesRunningJobsOnly) {
  struct Case {
    const char* name;
    json data;
    std::optional<double> stored;  // none: nothing changes or is emitted
  };
  const Case cases[] = {
      {"half", json{{"job_id", "run"}, {"progress", 0.5}}, 0.5},
      {"past the end", json{{"job_id", "run"}, {"progress", 1.7}}, 1.0},
      {"below zero", json{{"job_id", "run"}, {"progress", -0.2}}, 0.0},
      {"finished job", json{{"job_id", "done"}, {"progress", 0.5}}, std::nullopt},
      {"unknown job", json{{"job_id", "nope"}, {"progress", 0.5}}, std::nullopt},
      {"unreadable", json{{"job_id", "run"}, {"progress", "half"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    jobs.send("export_progress", c.data);
    const auto events = jobs.t.host->events_named("export://updated");
    if (!c.stored) {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(jobs.job("run").progress, 0.0);
      EXPECT_EQ(jobs.job("done").progress, 0.0);
      continue;
    }
    EXPECT_EQ(jobs.job("run").progress, *c.stored);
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

TEST(ExportEvents, UnknownJobsAndUnreadableFailuresAreDropped) {
  Jobs jobs;
  jobs.send("export_failed", json{{"job_id", "nope"}, {"code", "Internal"}, {"message", "x"}});
  jobs.send("export_failed", json{{"job_id", "run"}, {"code", "Internal"}});
  EXPECT_TRUE(jobs.t.host->emitted.empty());
  EXPECT_EQ(jobs.job("run").state, ExportJobState::Running);
}

TEST(ExportFinish, CompletesTheJobOrRefusesAFileWrittenElsewhere) {
  Jobs jobs;
  runtime::block_on(finish(jobs.t.core, "run", "/out/run.mp4", 1000));
  EXPECT_EQ(jobs.job("run").state, ExportJobState::Completed);
  EXPECT_EQ(jobs.job("run").progress, 1.0);

  jobs.t.core->export_jobs->jobs["other"] = ExportJob{.id = "other", .output_path = "/out/other.mp4"};
  runtime::block_on(finish(jobs.t.core, "other", "/out/other.mp5", 1000));
  const ExportJob refused = jobs.job("other");
  EXPECT_EQ(refused.state, ExportJobState::Failed);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, AppErrorCode::ExportFailed);
  EXPECT_EQ(refused.error->message, "The export was written somewhere unexpected and was discarded.");

  runtime::block_on(finish(jobs.t.core, "nope", "/out/nope.mp4", 1));
  EXPECT_EQ(jobs.t.host->events_named("export://updated").size(), 2u);
}

}  // namespace
}  // namespace kovane::exports
