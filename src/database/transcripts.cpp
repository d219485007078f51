/*
 * Stores, loads and deletes the transcript of a recording, held as one head row plus one row per
 * caption segment. Storing replaces the whole transcript in a single transaction, and loading
 * reads the head first and then its segments by position. The private helpers work on a Connection
 * and return SQLite errors; the public functions reach it through Db::with and convert those
 * errors.
 */
#include "database/transcripts.h"

#include "core/timestamp.h"
#include "database/columns.h"
#include "database/transaction.h"

namespace kovane::database {
namespace {

// ?6 fills both timestamps of a new row. On conflict created_at is left out of the update, so
// storing again keeps the first creation time and moves only updated_at.
constexpr std::string_view kUpsertTranscript =
    "INSERT INTO recording_transcripts (recording_id, language, engine, style_json, burn_in, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) ON CONFLICT(recording_id) DO UPDATE SET language = excluded.language, "
    "engine = excluded.engine, style_json = excluded.style_json, burn_in = excluded.burn_in, "
    "updated_at = excluded.updated_at";
constexpr std::string_view kDeleteSegments = "DELETE FROM transcript_segments WHERE recording_id = ?1";
constexpr std::string_view kInsertSegment =
    "INSERT INTO transcript_segments (recording_id, position, start_seconds, end_seconds, text) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kSelectTranscript =
    "SELECT language, engine, style_json, burn_in, updated_at FROM recording_transcripts WHERE recording_id = ?1";
constexpr std::string_view kDeleteTranscript = "DELETE FROM recording_transcripts WHERE recording_id = ?1";
constexpr std::string_view kSelectSegments =
    "SELECT start_seconds, end_seconds, text FROM transcript_segments WHERE recording_id = ?1 ORDER BY position";

// Has to run inside a transaction, as store_transcript arranges: a failure after the segments were
// cleared would otherwise leave the recording without its old lines and with only part of the new
// ones.
SqlStatus write_transcript(Connection& connection, std::string_view recording_id, std::string_view language,
                           std::string_view engine, const std::string& style_json, bool burn_in, const std::string& now,
                           const std::vector<CaptionSegment>& segments) {
  auto upsert = connection.prepare(kUpsertTranscript);
  if (!upsert) return std::unexpected(upsert.error());
  if (auto bound = upsert->bind_all(recording_id, language, engine, style_json, burn_in, now); !bound) return bound;
  if (auto done = upsert->run(); !done) return done;

  // Old segments go before new ones are inserted. Otherwise, replacing five lines with three would
  // leave the old positions 3 and 4 behind.
  auto clear = connection.prepare(kDeleteSegments);
  if (!clear) return std::unexpected(clear.error());
  if (auto bound = clear->bind_all(recording_id); !bound) return bound;
  if (auto done = clear->run(); !done) return done;

  auto insert = connection.prepare(kInsertSegment);
  if (!insert) return std::unexpected(insert.error());
  // Numbers the segments from 0 in vector order; the ORDER BY position in kSelectSegments brings
  // that order back on loading.
  std::int64_t position = 0;
  for (const auto& segment : segments) {
    // One prepared statement serves all segments. SQLite refuses new bindings on a statement that
    // has been stepped until it is reset; before the first segment the reset changes nothing.
    if (auto reset = insert->reset(); !reset) return reset;
    if (auto bound = insert->bind_all(recording_id, position++, segment.start, segment.end, segment.text); !bound) {
      return bound;
    }
    if (auto done = insert->run(); !done) return done;
  }
  return {};
}

// Has three outcomes: an error, an empty optional when the recording has no head row, or a full
// transcript. Segments are not looked up when the head row is missing.
SqlResult<std::optional<Transcript>> read_transcript(Connection& connection, std::string_view recording_id) {
  auto head = connection.prepare(kSelectTranscript);
  if (!head) return std::unexpected(head.error());
  if (auto bound = head->bind_all(recording_id); !bound) return std::unexpected(bound.error());
  auto row = head->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Transcript>{};

  Transcript transcript;
  transcript.recording_id = std::string(recording_id);
  // All five columns are read before any is checked, and the checks follow column order, so the
  // first bad column is the one reported.
  auto language = read_text_column(*head, 0);
  auto engine = read_text_column(*head, 1);
  auto style = read_text_column(*head, 2);
  auto burn_in = read_bool_column(*head, 3);
  auto updated_at = read_text_column(*head, 4);
  if (!language) return std::unexpected(language.error());
  if (!engine) return std::unexpected(engine.error());
  if (!style) return std::unexpected(style.error());
  if (!burn_in) return std::unexpected(burn_in.error());
  if (!updated_at) return std::unexpected(updated_at.error());
  transcript.language = std::move(*language);
  transcript.engine = std::move(*engine);
  // Yields a style directly rather than a result, so this step has no error path, unlike the
  // columns around it.
  transcript.style = read_stored_caption_style(*style);
  transcript.burn_in = *burn_in;
  transcript.updated_at = std::move(*updated_at);

  auto lines = connection.prepare(kSelectSegments);
  if (!lines) return std::unexpected(lines.error());
  if (auto bound = lines->bind_all(recording_id); !bound) return std::unexpected(bound.error());
  // Leaving the loop at the first step without a row means that a transcript with no segments
  // loads with an empty list.
  while (true) {
    auto line = lines->step();
    if (!line) return std::unexpected(line.error());
    if (!*line) break;
    auto start = read_real_column(*lines, 0);
    auto end = read_real_column(*lines, 1);
    auto text = read_text_column(*lines, 2);
    if (!start) return std::unexpected(start.error());
    if (!end) return std::unexpected(end.error());
    if (!text) return std::unexpected(text.error());
    transcript.segments.push_back({*start, *end, std::move(*text)});
  }
  return std::optional<Transcript>(std::move(transcript));
}

}  // namespace

AppResult<Transcript> store_transcript(Db& db, std::string_view recording_id, std::string_view language,
                                       std::string_view engine, const CaptionStyle& style, bool burn_in,
                                       const std::vector<CaptionSegment>& segments) {
  // Read once, so the database row and the returned Transcript carry the identical time.
  const std::string now = timestamp_now();
  // The style is serialized before the callback, which keeps that work out of the time spent on
  // the connection.
  const std::string style_json = serialize_caption_style(style);
  auto stored = db.with([&](Connection& connection) {
    return in_transaction(connection, [&] {
      return write_transcript(connection, recording_id, language, engine, style_json, burn_in, now, segments);
    });
  });
  if (!stored) return std::unexpected(app_error_from_sqlite(stored.error()));
  // Built from the arguments, not read back, and only reached once the transaction has committed.
  return Transcript{
      std::string(recording_id), std::string(language), std::string(engine), style, burn_in, segments, now};
}

// Head and segments are read within one callback, so a store going through the same Db cannot fall
// between the two queries. An absent transcript is a success holding an empty optional.
AppResult<std::optional<Transcript>> load_transcript(Db& db, std::string_view recording_id) {
  auto loaded = db.with([&](Connection& connection) { return read_transcript(connection, recording_id); });
  if (!loaded) return std::unexpected(app_error_from_sqlite(loaded.error()));
  return std::move(*loaded);
}

// Deletes by recording id without looking at how many rows went, so a recording that has no
// transcript is not an error.
AppStatus delete_transcript(Db& db, std::string_view recording_id) {
  auto deleted = db.with([&](Connection& connection) -> SqlStatus {
    auto statement = connection.prepare(kDeleteTranscript);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(recording_id); !bound) return bound;
    return statement->run();
  });
  if (!deleted) return std::unexpected(app_error_from_sqlite(deleted.error()));
  return {};
}

}  // namespace kovane::database
