// The export journal: a job that ends in the library has a row from its start to its end, and
// the next start settles the rows a program that died left behind.

#include "export/export_journal.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/connection.h"
#include "database/recording.h"
#include "export/finish.h"
#include "export/launch.h"
#include "export/native_events.h"
#include "host/core/test_core.h"

namespace kovane::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A core with one source recording and a canned media probe. Each job names 'src' as its
// recording, and the files the tests write hold only the text "movie", so the probe has to be
// answered for such a file to be stored as a video.
struct Journal {
  Journal() {
    t.native->answer("probe_media", json{{"duration_seconds", 4.0},
                                         {"width", 640},
                                         {"height", 360},
                                         {"fps", 30.0},
                                         {"codec", "h264"},
                                         {"file_size", 7},
                                         {"has_audio", true},
                                         {"playable", true}});
    t.sql(
        "INSERT INTO recordings (id, file_path, title, duration, created_at, updated_at, status) "
        "VALUES ('src', '/library/src.mp4', 'Source', 10, 't', 't', 'completed')");
  }
  std::string output(const std::string& name) { return (t.tree / name).string(); }
  // A row as an export that was still running left it.
  void running(const std::string& job_id, const std::string& path) {
    ExportJobEntry entry{
        .job = ExportJob{.id = job_id, .recording_id = "src", .output_path = path, .preset = ExportPreset::P1080},
        .title = "Demo (Edited)"};
    ASSERT_TRUE(journal_export_started(*t.core, entry));
  }
  // The row's state and error, "" when there is none.
  std::pair<std::string, std::string> row(const std::string& job_id) {
    std::pair<std::string, std::string> found;
    t.core->db->with([&](database::Connection& c) {
      auto stmt = c.prepare("SELECT state, COALESCE(error, '') FROM recording_sessions WHERE id = ?1");
      // A statement that can't be prepared, bound or stepped ends like a missing row, with both
      // strings empty. COALESCE makes a row without an error read as "" too, so the state is what
      // tells a row from none.
      if (!stmt || !stmt->bind(1, export_journal_id(job_id)) || !stmt->step().value_or(false)) return;
      found = {stmt->column_text(0), stmt->column_text(1)};
    });
    return found;
  }
  std::vector<std::string> stored_paths() {
    std::vector<std::string> paths;
    t.core->db->with([&](database::Connection& c) {
      // Skips the fixture's own recording, so the count is of stored exports alone, and sorts the
      // paths so that lists can be compared.
      auto stmt = c.prepare("SELECT file_path FROM recordings WHERE id <> 'src' ORDER BY file_path");
      while (stmt && stmt->step().value_or(false)) paths.push_back(stmt->column_text(0));
    });
    return paths;
  }
  testing::TestCore t;
};

TEST(ExportJournal, TheNextStartStoresAFinishedFileOrSaysWhyNot) {
  constexpr const char* kStopped = "The export was stopped when kovane capture quit.";
  struct Case {
    const char* name;
    ExportPreset preset;
    bool quit;  // the quit stopped it (else the program died)
    bool file_in_place;
    // The library row was there before the settling, so it must be found again and not added
    // twice.
    bool already_stored;
    const char* state;
    const char* error;
    // Library recordings beside the source once the rows are settled.
    std::size_t stored;
    bool told;
  };
  // The file decides the outcome, not how the program ended: with the file in place the row
  // becomes "completed" even after a quit, though it keeps the quit's text as its error. Without
  // it the row is "failed" after a crash and "cancelled" after a quit, and only the cancelled
  // cases send a notice. A GIF follows the same states but is never stored, so its count stays 0.
  const Case cases[] = {
      {"renamed into place, then killed", ExportPreset::P1080, false, true, false, "completed", "", 1, false},
      {"stored, then killed before the row was closed", ExportPreset::P1080, false, true, true, "completed", "", 1,
       false},
      {"killed while writing", ExportPreset::P1080, false, false, false, "failed",
       "The export did not finish before kovane capture quit.", 0, false},
      {"stopped by the quit", ExportPreset::P1080, true, false, false, "cancelled", kStopped, 0, true},
      {"renamed into place as the quit stopped it", ExportPreset::P1080, true, true, false, "completed", kStopped, 1,
       false},
      {"a GIF stopped by the quit", ExportPreset::Gif, true, false, false, "cancelled", kStopped, 0, true},
      {"a GIF renamed into place as the quit stopped it", ExportPreset::Gif, true, true, false, "completed", kStopped,
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new core for each case: the job id "job" is used again each time, and events and notices
    // add up within a core.
    Journal j;
    const std::string path = j.output(c.preset == ExportPreset::Gif ? "Demo.gif" : "Demo (Edited).mp4");
    const ExportJobEntry entry{
        .job = ExportJob{.id = "job", .recording_id = "src", .output_path = path, .preset = c.preset},
        .title = "Demo (Edited)"};
    ASSERT_TRUE(journal_export_started(*j.t.core, entry));
    // The quit comes second, on a row that the start has already written, as in a real run.
    if (c.quit) ASSERT_TRUE(journal_export_stopped_by_quit(*j.t.core, entry));
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the settling looks for it.
    if (c.file_in_place) std::ofstream(path) << "movie";
    if (c.already_stored) {
      // Both the session_id, which is the job's journal id, and the path match what the export
      // would have stored, so the row counts as this job's recording.
      j.t.sql(
          "INSERT INTO recordings (id, session_id, file_path, title, duration, created_at, updated_at, status) "
          "VALUES ('made', '" +
          export_journal_id("job") + "', '" + path +
          "', 'Demo (Edited)', 4, 't', 't', "
          "'completed')");
    }
    runtime::block_on(settle_interrupted_exports(j.t.core));
    EXPECT_EQ(j.row("job"), (std::pair<std::string, std::string>{c.state, c.error}));
    EXPECT_EQ(j.stored_paths().size(), c.stored);
    if (c.stored > 0) {
      EXPECT_EQ(j.stored_paths().front(), path);
      // The probe runs once to describe a file that is about to be stored, and not at all when the
      // library has it already.
      EXPECT_EQ(j.t.native->calls_of("probe_media").size(), c.already_stored ? 0u : 1u);
    }
    // The library changes only when a recording is added; finding one that was stored earlier
    // announces nothing.
    EXPECT_EQ(j.t.host->events_named("library://changed").size(), c.stored > 0 && !c.already_stored ? 1u : 0u);
    using Notice = std::pair<std::string, std::string>;
    std::vector<Notice> told;
    if (c.told) {
      const std::string name = fs::path(path).filename().string();
      told.push_back({"Export stopped", "The export \"" + name + "\" was stopped when kovane capture quit."});
    }
    // Comparing the whole list also proves that the cases without a notice sent none.
    EXPECT_EQ(j.t.host->notifications, told);
    // Settled rows are not looked at again.
    runtime::block_on(settle_interrupted_exports(j.t.core));
    // A second start must neither store the file again nor repeat the notice, so both counts stay
    // where the first settling left them.
    EXPECT_EQ(j.stored_paths().size(), c.stored);
    EXPECT_EQ(j.t.host->notifications.size(), c.told ? 1u : 0u);
  }
}

TEST(ExportJournal, NoNoticeOfAStoppedExportWhenNotificationsAreOff) {
  Journal j;
  j.t.edit_settings([](settings::Settings& s) { s.notifications.enabled = false; });
  const ExportJobEntry entry{
      .job = ExportJob{
          .id = "job", .recording_id = "src", .output_path = j.output("a.mp4"), .preset = ExportPreset::P1080}};
  // No start was journalled for this job, yet the stop alone leaves a row that reads "cancelled"
  // afterwards.
  ASSERT_TRUE(journal_export_stopped_by_quit(*j.t.core, entry));
  runtime::block_on(settle_interrupted_exports(j.t.core));
  EXPECT_EQ(j.row("job").first, "cancelled");
  EXPECT_TRUE(j.t.host->notifications.empty());
}

TEST(ExportJournal, AJobThatEndsInTheLibraryIsJournalledUntilItEnds) {
  Journal j;
  const std::string path = j.output("Demo (Edited).mp4");
  std::ofstream(path) << "movie";
  // Three jobs of the present run: "done" has its file in place, "broken" has none, and "gif" is
  // of a kind that isn't journalled here.
  insert_and_announce(
      *j.t.core,
      ExportJobEntry{
          .job = ExportJob{.id = "done", .recording_id = "src", .output_path = path, .preset = ExportPreset::P1080},
          .title = "Demo (Edited)"});
  insert_and_announce(*j.t.core, ExportJobEntry{.job = ExportJob{.id = "broken",
                                                                 .recording_id = "src",
                                                                 .output_path = j.output("b.mp4"),
                                                                 .preset = ExportPreset::P1080}});
  insert_and_announce(*j.t.core, ExportJobEntry{.job = ExportJob{.id = "gif",
                                                                 .recording_id = "src",
                                                                 .output_path = j.output("a.gif"),
                                                                 .preset = ExportPreset::Gif}});
  EXPECT_EQ(j.row("done").first, "exporting");
  EXPECT_EQ(j.row("broken").first, "exporting");
  EXPECT_EQ(j.row("gif").first, "");  // never stored in the library: nothing to settle
  // The start's settling leaves the jobs of this run to their own ending, finished file or not.
  runtime::block_on(settle_interrupted_exports(j.t.core));
  EXPECT_EQ(j.row("done").first, "exporting");
  EXPECT_TRUE(j.stored_paths().empty());

  // The failure event closes the row with the event's own message.
  handle_native_event(
      j.t.core, native::NativeEvent{
                    "export_failed",
                    json{{"job_id", "broken"}, {"code", "ExportFailed"}, {"message", "The export failed: disk full"}}});
  EXPECT_EQ(j.row("broken"), (std::pair<std::string, std::string>{"failed", "The export failed: disk full"}));
  // The file that the settling passed over is stored now, by the job's own ending. 5 is the length
  // of "movie" in bytes.
  runtime::block_on(finish(j.t.core, "done", path, 5));
  EXPECT_EQ(j.row("done").first, "completed");
  EXPECT_EQ(j.stored_paths(), std::vector<std::string>{path});
}

}  // namespace
}  // namespace kovane::exports
