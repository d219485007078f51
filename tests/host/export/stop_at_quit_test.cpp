// A quit while exports run: each of the user's is cancelled (the native side then removes its
// working file) and journalled as stopped by the quit, whatever its cancel's own ending says, and
// the next start tells the user of each.

#include "export/stop_at_quit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/connection.h"
#include "export/export_journal.h"
#include "export/launch.h"
#include "export/native_events.h"
#include "host/core/test_core.h"

namespace kovane::exports {
namespace {

using nlohmann::json;

// The native side of a cancel: the job ends at once with Cancelled, as the export pipeline's
// cancel does.
class CancellingNative : public native::NativeInvoker {
 public:
  // Notes the job and raises its failure event before returning, so the job has already ended when
  // the caller gets its answer. Other methods do nothing and also answer null. The lock is held
  // while the event is handled, so nothing reached from there may call invoke again on the same
  // thread.
  AppResult<json> invoke(std::string_view method, const json& params) const override {
    std::lock_guard lock(mutex_);
    if (method == "cancel_export") {
      cancelled.push_back(params.at("job_id").get<std::string>());
      handle_native_event(core, native::NativeEvent{"export_failed", json{{"job_id", cancelled.back()},
                                                                          {"code", "Cancelled"},
                                                                          {"message", "The export was cancelled"}}});
    }
    return json(nullptr);
  }
  // Must be set before the first cancel, because the event is handled on this core.
  CoreRef core;
  // Mutable because invoke is const and still has to record the job ids.
  mutable std::vector<std::string> cancelled;

 private:
  mutable std::mutex mutex_;
};

// Reads one export's journal row as "state|error|destination", with an empty part for a null
// column. "none" stands for a missing row and also for a query that could not be prepared, bound
// or stepped.
std::string row_of(testing::TestCore& t, const std::string& job_id) {
  std::string found = "none";
  t.core->db->with([&](database::Connection& c) {
    auto stmt = c.prepare(
        "SELECT state || '|' || COALESCE(error, '') || '|' || COALESCE(destination_path, '') FROM recording_sessions "
        "WHERE id = ?1");
    if (stmt && stmt->bind(1, export_journal_id(job_id)) && stmt->step().value_or(false)) found = stmt->column_text(0);
  });
  return found;
}

// Plays a quit and the following start on one core. The fake native side has to be in place before
// the quit, and the rows are read twice: once after the quit and once after the start has dealt
// with them.
TEST(StopAtQuit, TheUsersRunningExportsAreCancelledJournalledAndToldOfAtTheNextStart) {
  testing::TestCore t;
  auto native = std::make_shared<CancellingNative>();
  native->core = t.core;
  t.core->native = native;
  const std::string video = (t.tree / "Demo (Edited).mp4").string();
  const std::string gif = (t.tree / "Demo.gif").string();
  // An internal job differs from the user's by its flag and by having no source recording.
  auto add = [&](std::string id, std::string path, ExportPreset preset, bool internal = false) {
    insert_and_announce(*t.core, ExportJobEntry{.job = ExportJob{.id = std::move(id),
                                                                 .recording_id = internal ? "" : "src",
                                                                 .output_path = std::move(path),
                                                                 .preset = preset},
                                                .title = "Demo (Edited)",
                                                .internal = internal});
  };
  add("video", video, ExportPreset::P1080);
  add("gif", gif, ExportPreset::Gif);
  add("rebuild", (t.tree / "rebuild.mp4").string(), ExportPreset::Passthrough, true);
  add("failed", (t.tree / "failed.mp4").string(), ExportPreset::P1080);
  // This job ends before the quit, so it must get no cancel and must keep its own failure message.
  handle_native_event(t.core, native::NativeEvent{"export_failed", json{{"job_id", "failed"},
                                                                        {"code", "ExportFailed"},
                                                                        {"message", "The export failed: disk full"}}});

  // Waits for the quit's work to finish, so the cancel list and the journal can be read straight
  // afterwards.
  runtime::block_on(stop_exports_at_quit(t.core));
  // The order in which the jobs are cancelled is not part of what is checked, so the list is
  // sorted first.
  std::sort(native->cancelled.begin(), native->cancelled.end());
  EXPECT_EQ(native->cancelled, (std::vector<std::string>{"gif", "video"}));  // the user's running ones only
  constexpr std::string_view kStopped = "The export was stopped when kovane capture quit.";
  struct Case {
    const char* job;
    std::string row;
  };
  // The fake ends its jobs with "The export was cancelled", yet the rows must carry the quit's own
  // text. The internal job has no row at all, and the failed one is left as it was.
  const Case rows[] = {
      {"video", "stopped|" + std::string(kStopped) + "|" + video},
      {"gif", "stopped|" + std::string(kStopped) + "|"},  // a new row: it does not end in the library
      {"rebuild", "none"},
      {"failed", "failed|The export failed: disk full|" + (t.tree / "failed.mp4").string()},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.job);
    EXPECT_EQ(row_of(t, c.job), c.row);
  }
  // The event keeps the state "cancelled" even though the journal says "stopped" at this point.
  EXPECT_EQ(t.host->events_named("export://updated").back().payload["state"], "cancelled");

  // The next start, in a process of its own: the table is empty again.
  t.core->export_jobs->jobs.clear();
  // With the job table cleared, the journal rows are what the start has to go by.
  runtime::block_on(settle_interrupted_exports(t.core));
  using Notice = std::pair<std::string, std::string>;
  auto notices = t.host->notifications;
  std::sort(notices.begin(), notices.end());
  EXPECT_EQ(notices, (std::vector<Notice>{
                         {"Export stopped", "The export \"Demo (Edited).mp4\" was stopped when kovane capture quit."},
                         {"Export stopped", "The export \"Demo.gif\" was stopped when kovane capture quit."}}));
  // Once the user has been told, the state moves from "stopped" to "cancelled", while the error
  // text and the destination stay the same.
  EXPECT_EQ(row_of(t, "video"), "cancelled|" + std::string(kStopped) + "|" + video);
  EXPECT_EQ(row_of(t, "gif"), "cancelled|" + std::string(kStopped) + "|");
}

// With no jobs in the table, the quit has to finish without reaching the native side.
TEST(StopAtQuit, NothingRunningMakesNoNativeCall) {
  testing::TestCore t;
  runtime::block_on(stop_exports_at_quit(t.core));
  EXPECT_TRUE(t.native->calls().empty());
}

}  // namespace
}  // namespace kovane::exports
