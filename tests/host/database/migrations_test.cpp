#include "database/migrations.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "database/connection.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace kovane::database {
namespace {

using testing::LogCapture;
using testing::TempDir;

constexpr std::string_view kDatabaseTarget = "kovane_capture_lib::database";
// A new migration needs this number raised, its tables, indexes and keys added to the expected
// sets, and a line in kVersionSteps.
constexpr std::int64_t kLatestVersion = 12;

// The schema every library file must end with, written out by hand: "name TYPE [NN] [= default] [PKn]".
const std::map<std::string, std::vector<std::string>> kExpectedTables{
    {"recordings",
     {"id TEXT NN PK1",
      "session_id TEXT",
      "source_recording_id TEXT",
      "file_path TEXT NN",
      "title TEXT NN",
      "duration REAL NN = 0",
      "width INTEGER NN = 0",
      "height INTEGER NN = 0",
      "fps REAL NN = 0",
      "codec TEXT NN = ''",
      "bitrate INTEGER NN = 0",
      "file_size INTEGER NN = 0",
      "audio_enabled INTEGER NN = 0",
      "microphone_enabled INTEGER NN = 0",
      "camera_enabled INTEGER NN = 0",
      "thumbnail_path TEXT",
      "favorite INTEGER NN = 0",
      "created_at TEXT NN",
      "updated_at TEXT NN",
      "status TEXT NN",
      "cursor_track_path TEXT",
      "cursor_drawn INTEGER NN = 0",
      "raw_file_path TEXT",
      "camera_track TEXT",
      "device_kind TEXT",
      "keystroke_track TEXT",
      "zoomed INTEGER NN = 0",
      "baked_zooms TEXT"}},
    {"recording_sessions",
     {"id TEXT NN PK1", "state TEXT NN", "last_state TEXT", "temp_path TEXT NN", "source_json TEXT NN",
      "config_json TEXT NN", "started_at TEXT NN", "updated_at TEXT NN", "recording_id TEXT", "error TEXT",
      "destination_path TEXT"}},
    {"recording_settings", {"recording_id TEXT NN PK1", "config_json TEXT NN"}},
    {"screenshots",
     {"id TEXT NN PK1", "file_path TEXT NN", "title TEXT NN", "width INTEGER NN", "height INTEGER NN",
      "file_size INTEGER NN", "format TEXT NN", "thumbnail_path TEXT", "created_at TEXT NN"}},
    {"annotation_projects",
     {"id TEXT NN PK1", "screenshot_id TEXT", "recording_id TEXT", "document_json TEXT NN", "created_at TEXT NN",
      "updated_at TEXT NN"}},
    {"app_settings", {"key TEXT NN PK1", "value_json TEXT NN", "updated_at TEXT NN"}},
    {"pending_trash", {"item_kind TEXT NN PK1", "item_id TEXT NN PK2", "file_path TEXT NN", "created_at TEXT NN"}},
    {"recording_scripts", {"recording_id TEXT NN PK1", "script TEXT NN", "created_at TEXT NN"}},
    {"projects",
     {"id TEXT NN PK1", "title TEXT NN", "document_json TEXT NN", "created_at TEXT NN", "updated_at TEXT NN"}},
    {"project_sources", {"project_id TEXT NN PK1", "recording_id TEXT NN PK2"}},
    {"recording_transcripts",
     {"recording_id TEXT NN PK1", "language TEXT NN", "engine TEXT NN", "style_json TEXT NN = '{}'",
      "burn_in INTEGER NN = 1", "created_at TEXT NN", "updated_at TEXT NN"}},
    {"transcript_segments",
     {"recording_id TEXT NN PK1", "position INTEGER NN PK2", "start_seconds REAL NN", "end_seconds REAL NN",
      "text TEXT NN"}},
};

// In the form that indexes_of() builds: name, table, then the key columns, with DESC where the
// order is descending.
const std::set<std::string> kExpectedIndexes{
    "idx_recordings_created_at ON recordings(created_at DESC)",
    "idx_recordings_status ON recordings(status)",
    "idx_sessions_state ON recording_sessions(state)",
    "idx_screenshots_created_at ON screenshots(created_at DESC)",
    "idx_projects_updated_at ON projects(updated_at DESC)",
    "idx_project_sources_recording ON project_sources(recording_id)",
};

// project_sources.recording_id is left out on purpose of the comparison: it has no foreign key, so
// a project's line stays when the recording is deleted, as the last test checks.
const std::set<std::string> kExpectedForeignKeys{
    "recordings.source_recording_id -> recordings(id) ON DELETE SET NULL",
    "recording_sessions.recording_id -> recordings(id) ON DELETE SET NULL",
    "recording_settings.recording_id -> recordings(id) ON DELETE CASCADE",
    "annotation_projects.screenshot_id -> screenshots(id) ON DELETE CASCADE",
    "annotation_projects.recording_id -> recordings(id) ON DELETE CASCADE",
    "recording_scripts.recording_id -> recordings(id) ON DELETE CASCADE",
    "project_sources.project_id -> projects(id) ON DELETE CASCADE",
    "recording_transcripts.recording_id -> recordings(id) ON DELETE CASCADE",
    "transcript_segments.recording_id -> recording_transcripts(recording_id) ON DELETE CASCADE",
};

Connection open_file(const std::filesystem::path& path) {
  auto connection = Connection::open(path);
  EXPECT_TRUE(connection.has_value());
  EXPECT_TRUE(connection->pragma_update("foreign_keys", "ON").has_value());
  return std::move(*connection);
}

// Returns values as text whatever their type, so rows can be compared with plain string lists. An
// SQL NULL becomes the word NULL, which callers use to recognise a missing value.
std::vector<std::vector<std::string>> rows_of(Connection& connection, const std::string& sql) {
  auto stmt = connection.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql;
  std::vector<std::vector<std::string>> rows;
  if (!stmt) return rows;
  while (true) {
    auto row = stmt->step();
    EXPECT_TRUE(row.has_value()) << sql;
    // Ends on the last row as well as on an error; the expectation above has already recorded the
    // error.
    if (!row || !*row) break;
    std::vector<std::string> values;
    for (int i = 0; i < stmt->column_count(); ++i) values.push_back(stmt->column_optional_text(i).value_or("NULL"));
    rows.push_back(std::move(values));
  }
  return rows;
}

std::int64_t version_of(Connection& connection) {
  return std::stoll(rows_of(connection, "PRAGMA user_version")[0][0]);
}

// Reads the schema from the file itself instead of the migrations' SQL, so it shows what SQLite
// really made of them. The filter leaves out SQLite's internal tables.
std::map<std::string, std::vector<std::string>> tables_of(Connection& connection) {
  std::map<std::string, std::vector<std::string>> tables;
  for (const auto& table :
       rows_of(connection, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    auto& columns = tables[table[0]];
    for (const auto& c : rows_of(connection, fmt::format("PRAGMA table_info({})", table[0]))) {
      // cid, name, type, notnull, dflt_value, pk
      std::string text = c[1] + " " + c[2];
      // The order of the parts is that of the expected text: duration with type REAL, notnull 1
      // and default 0 gives "duration REAL NN = 0". The default is the SQL text, so an empty
      // string shows as two quotes.
      if (c[3] == "1") text += " NN";
      if (c[4] != "NULL") text += " = " + c[4];
      // The pk value is the column's place in the primary key, counted from 1, and 0 outside it.
      // The two columns of project_sources therefore end in PK1 and PK2.
      if (c[5] != "0") text += " PK" + c[5];
      columns.push_back(text);
    }
  }
  return tables;
}

// The name filter leaves out the indexes SQLite creates by itself for primary keys, whose names
// start with sqlite_autoindex.
std::set<std::string> indexes_of(Connection& connection) {
  std::set<std::string> indexes;
  for (const auto& index :
       rows_of(connection, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'")) {
    std::string columns;
    // seqno, cid, name, desc, coll, key
    for (const auto& c : rows_of(connection, fmt::format("PRAGMA index_xinfo({})", index[0]))) {
      // index_xinfo also lists columns that are stored but not part of the key, such as the rowid;
      // their last field is 0.
      if (c[5] != "1") continue;
      if (!columns.empty()) columns += ", ";
      columns += c[2] + (c[3] == "1" ? " DESC" : "");
    }
    indexes.insert(fmt::format("{} ON {}({})", index[0], index[1], columns));
  }
  return indexes;
}

// Goes through the tables the file really has, so a foreign key on an unexpected table would show
// up too.
std::set<std::string> foreign_keys_of(Connection& connection) {
  std::set<std::string> keys;
  for (const auto& table : tables_of(connection)) {
    // id, seq, table, from, to, on_update, on_delete, match
    for (const auto& k : rows_of(connection, fmt::format("PRAGMA foreign_key_list({})", table.first))) {
      keys.insert(fmt::format("{}.{} -> {}({}) ON DELETE {}", table.first, k[3], k[2], k[4], k[6]));
    }
  }
  return keys;
}

// The checks are not fatal, so one run reports differences in version, tables, indexes and foreign
// keys together.
void expect_final_schema(Connection& connection) {
  EXPECT_EQ(version_of(connection), kLatestVersion);
  EXPECT_EQ(tables_of(connection), kExpectedTables);
  EXPECT_EQ(indexes_of(connection), kExpectedIndexes);
  EXPECT_EQ(foreign_keys_of(connection), kExpectedForeignKeys);
}

// Builds a file as an older program left it: the first `version` migrations, committed.
void build_at_version(Connection& connection, std::int64_t version) {
  // Runs the SQL directly instead of through migrate(), which would go on to the latest version.
  // Stopping at the first higher version relies on the ascending order that
  // ListIsAscendingVersionsFromOne checks.
  for (const auto& migration : migrations()) {
    if (migration.version > version) break;
    ASSERT_TRUE(connection.execute_batch(migration.sql).has_value()) << migration.version;
  }
  // The migrations' SQL is run on its own here, so the version is written separately; migrate()
  // needs it to know where to continue.
  ASSERT_TRUE(connection.pragma_update("user_version", std::to_string(version)).has_value());
}

// A library file in `dir` as a program of that version left it.
Connection open_at_version(const TempDir& dir, std::int64_t version) {
  auto connection = open_file(dir / "library.sqlite3");
  build_at_version(connection, version);
  return connection;
}

// Both ends are included: from 8 to 12 gives five lines. If from is greater than to, the list is
// empty.
std::vector<std::string> applied_lines(std::int64_t from, std::int64_t to) {
  std::vector<std::string> lines;
  for (auto v = from; v <= to; ++v) lines.push_back(fmt::format("applied database migration v{}", v));
  return lines;
}

// What each version brings, after the table of migrations: its new tables, how many of the
// recordings columns exist once it has run, its new indexes, and how many journal columns exist.
struct VersionStep {
  std::int64_t version;
  std::vector<std::string> tables;
  // A total and not an increase, so a version that adds no column repeats the number before it.
  std::size_t recording_columns;
  std::vector<std::string> indexes;
  // The journal has ten columns until version 11 adds destination_path, so the later lines must
  // state 11 themselves.
  std::size_t session_columns = 10;
};
// The lines must be in ascending order, because the readers below stop at the first version above
// the one they want. Version 10, for example, raises the recordings columns from 25 to 28:
// keystroke_track, zoomed and baked_zooms.
const std::vector<VersionStep> kVersionSteps{
    {1,
     {"recordings", "recording_sessions", "recording_settings", "screenshots", "annotation_projects", "app_settings"},
     20,
     {"idx_recordings_created_at", "idx_recordings_status", "idx_sessions_state", "idx_screenshots_created_at"}},
    {2, {}, 21, {}},
    {3, {}, 22, {}},
    {4, {}, 23, {}},
    {5, {}, 24, {}},
    {6, {}, 25, {}},
    {7, {"recording_scripts"}, 25, {}},
    {8, {"projects", "project_sources"}, 25, {"idx_projects_updated_at", "idx_project_sources_recording"}},
    {9, {"recording_transcripts", "transcript_segments"}, 25, {}},
    {10, {}, 28, {}},
    {11, {}, 28, {}, 11},
    {12, {"pending_trash"}, 28, {}, 11},
};

// The expected schema once `version` has run, cut out of the final one.
std::map<std::string, std::vector<std::string>> expected_tables_at(std::int64_t version) {
  std::map<std::string, std::vector<std::string>> tables;
  std::size_t recording_columns = 0;
  std::size_t session_columns = 0;
  for (const auto& step : kVersionSteps) {
    if (step.version > version) break;
    // Takes the table in its final form; the surplus columns are cut off once the loop has found
    // the right counts.
    for (const auto& table : step.tables) tables[table] = kExpectedTables.at(table);
    recording_columns = step.recording_columns;
    session_columns = step.session_columns;
  }
  // Cutting from the end works because ALTER TABLE adds columns after the existing ones. For
  // version 4 the first 23 remain, the last of them raw_file_path. The expected list in
  // kExpectedTables must therefore keep the order in which columns were added.
  if (auto found = tables.find("recordings"); found != tables.end()) found->second.resize(recording_columns);
  if (auto found = tables.find("recording_sessions"); found != tables.end()) found->second.resize(session_columns);
  return tables;
}

std::set<std::string> expected_indexes_at(std::int64_t version) {
  std::set<std::string> indexes;
  for (const auto& step : kVersionSteps) {
    if (step.version > version) break;
    for (const auto& name : step.indexes) {
      for (const auto& index : kExpectedIndexes) {
        // The added space compares the whole name, so an index whose name merely begins with
        // another's is not taken by mistake.
        if (index.starts_with(name + " ")) indexes.insert(index);
      }
    }
  }
  return indexes;
}

TEST(Migrations, ListIsAscendingVersionsFromOne) {
  auto list = migrations();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kLatestVersion));
  // Without gaps, the version is the place in the list plus one. applied_lines() depends on this
  // when it counts through the versions.
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].version, static_cast<std::int64_t>(i + 1));
}

TEST(Migrations, NewFileGetsEveryMigrationInOrder) {
  TempDir dir;
  auto connection = open_file(dir / "library.sqlite3");
  // Created before migrate() so that the line of the first migration is captured as well.
  LogCapture logs;

  ASSERT_TRUE(migrate(connection).has_value());

  // Comparing the whole list shows that each version ran once, in order, with nothing else logged
  // for this target.
  EXPECT_EQ(logs.messages_of(kDatabaseTarget), applied_lines(1, kLatestVersion));
  expect_final_schema(connection);
}

// Each migration adds exactly what its line of the table names, columns landing at the end.
TEST(Migrations, EachVersionHasTheSchemaOfItsTable) {
  for (std::int64_t version = 1; version <= kLatestVersion; ++version) {
    SCOPED_TRACE(fmt::format("version {}", version));
    // A new folder for each round, since the library file has the same name every time.
    TempDir dir;
    auto connection = open_at_version(dir, version);
    EXPECT_EQ(tables_of(connection), expected_tables_at(version));
    EXPECT_EQ(indexes_of(connection), expected_indexes_at(version));
  }
}

// A row for what each version introduced, written into a file of that version, and how it must
// read once the file is current.
struct VersionFixture {
  // The first version whose schema can take the insert. A file built at that version or later gets
  // the row.
  std::int64_t version;
  const char* insert;
  // Run after the upgrade against the final schema, so it may name columns and tables only in
  // their current form.
  const char* check;
  std::vector<std::vector<std::string>> rows;
};
// The entries are in ascending order and expect the recording 'plain' to exist. The check for
// version 1 joins four tables without conditions and still gives one row, since each holds one.
// For version 9 the style and burn_in values come from column defaults. Version 4 has no entry
// because the test sets raw_file_path itself.
const std::vector<VersionFixture> kVersionFixtures{
    {1,
     "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at) "
     "VALUES ('s1', '/p/s1.png', 'Shot', 2, 3, 4, 'png', 't');"
     "INSERT INTO annotation_projects (id, screenshot_id, document_json, created_at, updated_at) "
     "VALUES ('a1', 's1', '{\"shapes\":[]}', 't', 't');"
     "INSERT INTO recording_settings VALUES ('plain', '{\"fps\":30}');"
     "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at, "
     "recording_id) VALUES ('x1', 'completed', '/tmp/x1', '{}', '{}', 't', 't', 'plain');",
     "SELECT s.title, a.document_json, r.config_json, x.recording_id FROM screenshots s, annotation_projects a, "
     "recording_settings r, recording_sessions x",
     {{"Shot", "{\"shapes\":[]}", "{\"fps\":30}", "plain"}}},
    {2,
     "UPDATE recordings SET cursor_track_path = '/c/plain.jsonl' WHERE id = 'plain'",
     "SELECT cursor_track_path FROM recordings WHERE id = 'plain'",
     {{"/c/plain.jsonl"}}},
    {3,
     "UPDATE recordings SET cursor_drawn = 1 WHERE id = 'plain'",
     "SELECT cursor_drawn FROM recordings WHERE id = 'plain'",
     {{"1"}}},
    {5,
     "UPDATE recordings SET camera_track = '{}' WHERE id = 'plain'",
     "SELECT camera_track FROM recordings WHERE id = 'plain'",
     {{"{}"}}},
    {6,
     "UPDATE recordings SET device_kind = 'tablet' WHERE id = 'plain'",
     "SELECT device_kind FROM recordings WHERE id = 'plain'",
     {{"tablet"}}},
    {7,
     "INSERT INTO recording_scripts VALUES ('plain', 'Read this', 't')",
     "SELECT script FROM recording_scripts",
     {{"Read this"}}},
    {8,
     "INSERT INTO projects VALUES ('p1', 'Project', '{}', 't', 't');"
     "INSERT INTO project_sources VALUES ('p1', 'plain');",
     "SELECT p.title, s.recording_id FROM projects p JOIN project_sources s ON s.project_id = p.id",
     {{"Project", "plain"}}},
    {9,
     "INSERT INTO recording_transcripts (recording_id, language, engine, created_at, updated_at) "
     "VALUES ('plain', 'en', 'typed', 't', 't');"
     "INSERT INTO transcript_segments VALUES ('plain', 0, 0.5, 1.5, 'hello');",
     "SELECT t.style_json, t.burn_in, s.text FROM recording_transcripts t JOIN transcript_segments s "
     "USING (recording_id)",
     {{"{}", "1", "hello"}}},
};

// Every version an older program may have left behind upgrades to the same schema and keeps its
// rows; the version 10 data update marks exactly the rewritten recordings as zoomed.
TEST(Migrations, EachOlderVersionUpgradesToTheCurrentSchema) {
  // Stops at 9 so that the data update of version 10 still lies ahead of each file.
  for (std::int64_t from = 1; from <= 9; ++from) {
    SCOPED_TRACE(fmt::format("from version {}", from));
    TempDir dir;
    auto connection = open_at_version(dir, from);
    // The raw_file_path column arrives with version 4; in older files the update below would fail.
    const bool has_raw_file = from >= 4;
    // Names just columns that exist since version 1, so the same insert works for each starting
    // version. It has to come before the fixtures, which refer to 'plain'.
    ASSERT_TRUE(connection
                    .execute_batch(std::string(
                        "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status) VALUES "
                        "('plain', '/m/plain.mp4', 'Plain', '2026-01-01T00:00:00.000Z', "
                        "'2026-01-01T00:00:00.000Z', 'completed'),"
                        "('rewritten', '/m/rewritten.mp4', 'Rewritten', '2026-01-02T00:00:00.000Z', "
                        "'2026-01-02T00:00:00.000Z', 'completed');"
                        "INSERT INTO app_settings (key, value_json, updated_at) VALUES ('settings', '{}', 'x');"))
                    .has_value());
    if (has_raw_file) {
      ASSERT_TRUE(
          connection.execute("UPDATE recordings SET raw_file_path = '/c/raw.mp4' WHERE id = 'rewritten'").has_value());
    }
    for (const auto& fixture : kVersionFixtures) {
      // Later fixtures use tables or columns this file does not have yet.
      if (fixture.version > from) break;
      ASSERT_TRUE(connection.execute_batch(fixture.insert).has_value()) << fixture.insert;
    }
    // The set-up does not go through migrate(), and the capture starts after it, so the lines
    // compared below come from the upgrade alone.
    LogCapture logs;

    ASSERT_TRUE(migrate(connection).has_value());

    for (const auto& fixture : kVersionFixtures) {
      if (fixture.version > from) break;
      SCOPED_TRACE(fixture.insert);
      EXPECT_EQ(rows_of(connection, fixture.check), fixture.rows);
    }

    // From version 9, for example, exactly v10, v11 and v12 are reported; the versions already in
    // the file are not run again.
    EXPECT_EQ(logs.messages_of(kDatabaseTarget), applied_lines(from + 1, kLatestVersion));
    expect_final_schema(connection);
    // A recording with a raw file counts as rewritten, so 'rewritten' gets zoomed 1 when the file
    // started at version 4 or later. Before that it had no raw file and stays at 0, as 'plain'
    // always does here.
    EXPECT_EQ(rows_of(connection, "SELECT id, zoomed, keystroke_track, baked_zooms FROM recordings ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"plain", "0", "NULL", "NULL"},
                                                     {"rewritten", has_raw_file ? "1" : "0", "NULL", "NULL"}}));
    EXPECT_EQ(rows_of(connection, "SELECT value_json FROM app_settings WHERE key = 'settings'"),
              (std::vector<std::vector<std::string>>{{"{}"}}));
  }
}

TEST(Migrations, CurrentOrNewerVersionIsLeftAlone) {
  // The second value, 14, stands for a file from a newer program. It is accepted without an error
  // and its number is not lowered.
  for (std::int64_t stored : {kLatestVersion, kLatestVersion + 2}) {
    SCOPED_TRACE(stored);
    TempDir dir;
    auto connection = open_file(dir / "library.sqlite3");
    // Sets the number and nothing else, so the file has no tables. Had migrate() run a single
    // step, the checks below would find a table, a log line or another version.
    ASSERT_TRUE(connection.pragma_update("user_version", std::to_string(stored)).has_value());
    LogCapture logs;

    ASSERT_TRUE(migrate(connection).has_value());

    EXPECT_TRUE(logs.lines().empty());
    EXPECT_EQ(version_of(connection), stored);
    EXPECT_TRUE(tables_of(connection).empty());
  }
}

TEST(Migrations, ScriptsTableThatAlreadyExistsAtVersionSixIsKept) {
  TempDir dir;
  auto connection = open_at_version(dir, 6);
  // The table has the same definition that version 7 would give it, so the final schema still
  // matches. The test shows that version 7 accepts an existing table instead of failing on it.
  ASSERT_TRUE(connection
                  .execute_batch("CREATE TABLE recording_scripts (recording_id TEXT PRIMARY KEY NOT NULL REFERENCES "
                                 "recordings(id) ON DELETE CASCADE, script TEXT NOT NULL, created_at TEXT NOT NULL)")
                  .has_value());

  ASSERT_TRUE(migrate(connection).has_value());
  expect_final_schema(connection);
}

// A migration that fails halfway leaves nothing of itself behind and the next start retries it.
TEST(Migrations, FailedMigrationIsRolledBackAndRetriedLater) {
  TempDir dir;
  auto connection = open_at_version(dir, 7);
  // A table holding the name of version 8's second index makes that statement fail.
  ASSERT_TRUE(connection.execute_batch("CREATE TABLE idx_project_sources_recording (x)").has_value());
  LogCapture logs;

  auto failed = migrate(connection);

  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, AppErrorCode::Database);
  EXPECT_EQ(failed.error().message, "The library database reported an error.");
  // No migration is reported as applied, while the failure itself is logged once under the errors
  // target.
  EXPECT_TRUE(logs.messages_of(kDatabaseTarget).empty());
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::errors").size(), 1u);
  EXPECT_EQ(version_of(connection), 7);
  // A transaction left open would block the retry and keep the half-made change pending.
  EXPECT_FALSE(connection.in_transaction());
  // The projects table belongs to version 8 too, so its absence shows that the whole migration was
  // undone and not just the statement that failed.
  EXPECT_TRUE(rows_of(connection, "SELECT name FROM sqlite_master WHERE name = 'projects'").empty());

  ASSERT_TRUE(connection.execute_batch("DROP TABLE idx_project_sources_recording").has_value());
  // Drops the lines of the failed attempt, so the next comparison covers the retry alone.
  logs.clear();
  ASSERT_TRUE(migrate(connection).has_value());
  // The retry begins with version 8 again, because the stored version stayed at 7.
  EXPECT_EQ(logs.messages_of(kDatabaseTarget), applied_lines(8, kLatestVersion));
  expect_final_schema(connection);
}

// A fresh library at the latest version, with foreign keys enforced, for tests of the rules inside
// the schema. It uses a bare connection, so the tests see SQLite's own errors.
class MigratedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = std::make_unique<Connection>(open_file(dir_ / "library.sqlite3"));
    ASSERT_TRUE(migrate(*connection_).has_value());
  }
  Connection& db() { return *connection_; }
  // For queries that give one number in their first row and column, such as count(*).
  std::int64_t count(const std::string& sql) { return std::stoll(rows_of(db(), sql)[0][0]); }

  // Declared before the connection so that the connection is closed first and the folder is
  // removed afterwards.
  TempDir dir_;
  std::unique_ptr<Connection> connection_;
};

TEST_F(MigratedLibrary, CheckConstraintsRefuseUnknownValues) {
  struct Case {
    const char* name;
    const char* sql;
  };
  // Apart from the one wrong value, each row is complete, so no other constraint can be the reason
  // for the refusal. 'Completed' differs from an accepted status by its capital letter alone.
  const Case cases[] = {
      {"recording status outside the list",
       "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status) "
       "VALUES ('r', '/r.mp4', 'R', 't', 't', 'Completed')"},
      {"screenshot format outside the list",
       "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at) "
       "VALUES ('s', '/s.gif', 'S', 1, 1, 1, 'gif', 't')"},
      {"annotation naming neither item",
       "INSERT INTO annotation_projects (id, document_json, created_at, updated_at) VALUES ('a', '{}', 't', 't')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto inserted = db().execute(c.sql);
    ASSERT_FALSE(inserted.has_value());
    // The extended code tells a CHECK from a NOT NULL or unique violation, which share the basic
    // code 19. It is made of that code and a subtype: 19 + 1 * 256 = 275.
    EXPECT_EQ(inserted.error().extended_code, 275 /* SQLITE_CONSTRAINT_CHECK */);
  }
}

TEST_F(MigratedLibrary, DeletingARecordingFollowsTheDeleteRules) {
  // Foreign keys are enforced, so a row must come after the one it refers to: r1 before r2 and its
  // dependants, the transcript before its segments.
  ASSERT_TRUE(db().execute_batch(R"sql(
    INSERT INTO recordings (id, file_path, title, created_at, updated_at, status)
      VALUES ('r1', '/r1.mp4', 'One', 't', 't', 'completed');
    INSERT INTO recordings (id, source_recording_id, file_path, title, created_at, updated_at, status)
      VALUES ('r2', 'r1', '/r2.mp4', 'Two', 't', 't', 'completed');
    INSERT INTO recording_settings VALUES ('r1', '{}');
    INSERT INTO recording_scripts VALUES ('r1', 'Hello', 't');
    INSERT INTO recording_transcripts (recording_id, language, engine, created_at, updated_at)
      VALUES ('r1', 'en-US', 'typed', 't', 't');
    INSERT INTO transcript_segments VALUES ('r1', 0, 0, 1, 'a'), ('r1', 1, 1, 2, 'b');
    INSERT INTO annotation_projects (id, recording_id, document_json, created_at, updated_at)
      VALUES ('a1', 'r1', '{}', 't', 't');
    INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at,
                                    recording_id) VALUES ('s1', 'completed', '/tmp/s1', '{}', '{}', 't', 't', 'r1');
    INSERT INTO projects VALUES ('p1', 'P', '{}', 't', 't');
    INSERT INTO project_sources VALUES ('p1', 'r1');
  )sql")
                  .has_value());

  // One delete sets off all the rules; the queries below look at what is left in each table.
  ASSERT_TRUE(db().execute("DELETE FROM recordings WHERE id = 'r1'").has_value());

  struct Case {
    const char* sql;
    std::int64_t expected;
  };
  // Rows that mean nothing without the recording disappear. The segments go in a second step,
  // through their transcript. The session and the derived recording r2 stay and lose just their
  // reference. The project's source line stays unchanged, because no foreign key ties it to the
  // recording.
  const Case cases[] = {
      {"SELECT count(*) FROM recording_settings", 0},
      {"SELECT count(*) FROM recording_scripts", 0},
      {"SELECT count(*) FROM recording_transcripts", 0},
      {"SELECT count(*) FROM transcript_segments", 0},
      {"SELECT count(*) FROM annotation_projects", 0},
      {"SELECT count(*) FROM recording_sessions WHERE recording_id IS NULL", 1},
      {"SELECT count(*) FROM recordings WHERE id = 'r2' AND source_recording_id IS NULL", 1},
      {"SELECT count(*) FROM project_sources WHERE recording_id = 'r1'", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(count(c.sql), c.expected);
  }
}

}  // namespace
}  // namespace kovane::database
