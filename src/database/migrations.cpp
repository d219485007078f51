/*
 * Brings a library database up to the newest schema. migrate reads the number stored in the file
 * once, then walks the migration table in ascending order and hands each newer entry to apply.
 * apply runs the batch and stores its number in one transaction, so the number in the file always
 * tells which batches have fully run. The SQL of a batch runs once per database: an edit to an old
 * batch reaches only files that have not got that far, and a schema change for existing libraries
 * needs a new entry at the end.
 */
#include "database/migrations.h"

#include <array>
#include <string>

#include "database/transaction.h"
#include "logging/log.h"

namespace kovane::database {
namespace {

// A new SQLite file has user_version 0, so it starts here and then runs the later batches too. The
// status words in the CHECK are the same nine that recording.cpp maps to its enum; SQLite cannot
// alter a CHECK in place, so a tenth word would need the table rebuilt in a new migration. The ON
// DELETE rules take effect only on connections with foreign keys switched on.
constexpr std::string_view kV1 = R"sql(
-- Recordings of the library.
CREATE TABLE recordings (
  id TEXT PRIMARY KEY NOT NULL,
  session_id TEXT,
  source_recording_id TEXT REFERENCES recordings(id) ON DELETE SET NULL,
  file_path TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  duration REAL NOT NULL DEFAULT 0,
  width INTEGER NOT NULL DEFAULT 0,
  height INTEGER NOT NULL DEFAULT 0,
  fps REAL NOT NULL DEFAULT 0,
  codec TEXT NOT NULL DEFAULT '',
  bitrate INTEGER NOT NULL DEFAULT 0,
  file_size INTEGER NOT NULL DEFAULT 0,
  audio_enabled INTEGER NOT NULL DEFAULT 0,
  microphone_enabled INTEGER NOT NULL DEFAULT 0,
  camera_enabled INTEGER NOT NULL DEFAULT 0,
  thumbnail_path TEXT,
  favorite INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('preparing', 'recording', 'paused', 'stopping', 'processing',
                                         'completed', 'failed', 'recovered', 'deleted'))
);

-- The recorder's journal of sessions, used to find interrupted ones.
CREATE TABLE recording_sessions (
  id TEXT PRIMARY KEY NOT NULL,
  state TEXT NOT NULL,
  last_state TEXT,
  temp_path TEXT NOT NULL,
  source_json TEXT NOT NULL,
  config_json TEXT NOT NULL,
  started_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  recording_id TEXT REFERENCES recordings(id) ON DELETE SET NULL,
  error TEXT
);

CREATE TABLE recording_settings (
  recording_id TEXT PRIMARY KEY NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
  config_json TEXT NOT NULL
);

CREATE TABLE screenshots (
  id TEXT PRIMARY KEY NOT NULL,
  file_path TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  file_size INTEGER NOT NULL,
  format TEXT NOT NULL CHECK (format IN ('png', 'jpeg', 'heic')),
  thumbnail_path TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE annotation_projects (
  id TEXT PRIMARY KEY NOT NULL,
  screenshot_id TEXT REFERENCES screenshots(id) ON DELETE CASCADE,
  recording_id TEXT REFERENCES recordings(id) ON DELETE CASCADE,
  document_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (screenshot_id IS NOT NULL OR recording_id IS NOT NULL)
);

CREATE TABLE app_settings (
  key TEXT PRIMARY KEY NOT NULL,
  value_json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE INDEX idx_recordings_created_at ON recordings(created_at DESC);
CREATE INDEX idx_recordings_status ON recordings(status);
CREATE INDEX idx_sessions_state ON recording_sessions(state);
CREATE INDEX idx_screenshots_created_at ON screenshots(created_at DESC);
)sql";

// Nullable and without a default, so rows from before this version read as NULL.
constexpr std::string_view kV2 = R"sql(
-- The cursor track written during capture (JSON Lines), read by the automatic zoom planner.
ALTER TABLE recordings ADD COLUMN cursor_track_path TEXT;
)sql";

// SQLite accepts a NOT NULL column on an existing table only with a non-null default; older rows
// get 0.
constexpr std::string_view kV3 = R"sql(
-- 1 when the system cursor was left out so that a smoothed one is drawn at export.
ALTER TABLE recordings ADD COLUMN cursor_drawn INTEGER NOT NULL DEFAULT 0;
)sql";

constexpr std::string_view kV4 = R"sql(
-- The untouched capture kept beside a rewritten library file.
ALTER TABLE recordings ADD COLUMN raw_file_path TEXT;
)sql";

constexpr std::string_view kV5 = R"sql(
-- The camera recorded as its own track (JSON).
ALTER TABLE recordings ADD COLUMN camera_track TEXT;
)sql";

// There is no CHECK on the two words, so the database itself accepts other text here.
constexpr std::string_view kV6 = R"sql(
-- "phone" or "tablet" for recordings of a connected device.
ALTER TABLE recordings ADD COLUMN device_kind TEXT;
)sql";

// The recording's id is the primary key, so a recording has at most one script.
constexpr std::string_view kV7 = R"sql(
-- The teleprompter script a recording was read from.
CREATE TABLE IF NOT EXISTS recording_scripts (
  recording_id TEXT PRIMARY KEY NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
  script TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)sql";

// The pair as primary key lets the store insert a recording twice and keep one row. That key leads
// with project_id and cannot serve a lookup by recording alone, hence the separate index on
// recording_id.
constexpr std::string_view kV8 = R"sql(
-- Projects join takes and stills into one video; they only reference their recordings.
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY NOT NULL,
  title TEXT NOT NULL,
  document_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

-- No foreign key to recordings: a deleted take stays listed so the project can show it missing.
CREATE TABLE IF NOT EXISTS project_sources (
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  recording_id TEXT NOT NULL,
  PRIMARY KEY (project_id, recording_id)
);

CREATE INDEX IF NOT EXISTS idx_projects_updated_at ON projects(updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_project_sources_recording ON project_sources(recording_id);
)sql";

// Segments hang on the transcript row, not on the recording: deleting a recording removes its
// transcript, which in turn removes the segments. With foreign keys enforced, the transcript row
// has to be written before its segments.
constexpr std::string_view kV9 = R"sql(
-- On-device captions; the segments are rows so that the library search can find a line.
CREATE TABLE IF NOT EXISTS recording_transcripts (
  recording_id TEXT PRIMARY KEY NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
  language TEXT NOT NULL,
  engine TEXT NOT NULL,
  style_json TEXT NOT NULL DEFAULT '{}',
  burn_in INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS transcript_segments (
  recording_id TEXT NOT NULL REFERENCES recording_transcripts(recording_id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start_seconds REAL NOT NULL,
  end_seconds REAL NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY (recording_id, position)
);
)sql";

// The column must exist before the UPDATE fills it. A row with a raw_file_path gets 1 and a row
// with NULL there keeps the default 0. That inference holds only for rows older than this version,
// so the batch must not run again on newer data.
constexpr std::string_view kV10 = R"sql(
-- Key labels kept as a side file so they can be hidden after recording (JSON).
ALTER TABLE recordings ADD COLUMN keystroke_track TEXT;
-- The clean capture is now also kept when only key labels were drawn in, so raw_file_path alone
-- no longer means the file was zoomed; every earlier rewrite was a zoom.
ALTER TABLE recordings ADD COLUMN zoomed INTEGER NOT NULL DEFAULT 0;
UPDATE recordings SET zoomed = 1 WHERE raw_file_path IS NOT NULL;
-- The zooms drawn into the library file, kept so that later rebuilds draw the same ones (JSON).
ALTER TABLE recordings ADD COLUMN baked_zooms TEXT;
)sql";

constexpr std::string_view kV11 = R"sql(
-- Where a finishing session's file is being moved to, written before the move, so that a crash
-- in the middle of the finish still finds the file.
ALTER TABLE recording_sessions ADD COLUMN destination_path TEXT;
)sql";

// The kind is part of the key because ids of different item kinds come from separate tables; an
// item can have one pending entry at a time.
constexpr std::string_view kV12 = R"sql(
-- Library files on their way to the Trash: an entry is written before the move and goes in one
-- transaction with the item's row, so that a crash in between is settled at the next start.
CREATE TABLE IF NOT EXISTS pending_trash (
  item_kind TEXT NOT NULL,
  item_id TEXT NOT NULL,
  file_path TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (item_kind, item_id)
);
)sql";

// Must stay ascending, since migrate goes through it once from front to back. A new batch needs a
// line here, a larger array size and the same number in kSchemaVersion, which is a separate
// constant in the header.
constexpr std::array<Migration, 12> kMigrations{{
    {1, kV1},
    {2, kV2},
    {3, kV3},
    {4, kV4},
    {5, kV5},
    {6, kV6},
    {7, kV7},
    {8, kV8},
    {9, kV9},
    {10, kV10},
    {11, kV11},
    {12, kV12},
}};

// SQLite keeps user_version in the database file and rolls it back with the transaction. The batch
// and its number are therefore stored together or not at all; a number set outside could leave a
// batch applied but unrecorded, and its ALTER TABLE would then fail on the next run.
SqlStatus apply(Connection& connection, const Migration& migration) {
  return in_transaction(connection, [&]() -> SqlStatus {
    if (auto ran = connection.execute_batch(migration.sql); !ran) return ran;
    return connection.pragma_update("user_version", std::to_string(migration.version));
  });
}

}  // namespace

// The span points at a constant of static storage, so it stays valid for the life of the program.
std::span<const Migration> migrations() {
  return kMigrations;
}

SqlResult<std::int64_t> schema_version(Connection& connection) {
  auto stmt = connection.prepare("PRAGMA user_version");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(SqliteError::query_returned_no_rows());
  return stmt->column_int64(0);
}

AppStatus migrate(Connection& connection) {
  auto current = schema_version(connection);
  if (!current) return std::unexpected(app_error_from_sqlite(current.error()));
  for (const auto& migration : kMigrations) {
    // With 9 stored, versions 10, 11 and 12 run; with 12 or more, nothing runs and the call
    // succeeds. The number read before the loop is enough, because the entries ascend and none
    // comes up twice.
    if (migration.version <= *current) continue;
    // Migrations committed earlier in the loop stay. If 11 fails after starting from 9, the file
    // is left at 10 and the next call resumes with 11.
    if (auto applied = apply(connection, migration); !applied) {
      return std::unexpected(app_error_from_sqlite(applied.error()));
    }
    log::info("kovane_capture_lib::database", "applied database migration v{}", migration.version);
  }
  return {};
}

}  // namespace kovane::database
