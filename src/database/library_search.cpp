/*
 * Searches recordings, transcript segments and screenshots with one LIKE pattern and gathers the
 * matches in a single list. search_library builds the pattern and passes each statement to collect
 * together with the mapper that turns its rows into hits. The list keeps the order in which the
 * statements ran, and search_hits_to_json turns it into a JSON array.
 */
#include "database/library_search.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "database/columns.h"
#include "database/recording_query.h"

namespace kovane::database {
namespace {

// ?1 appears three times but is one parameter, so with ?2 the statement has the two that bind_all
// demands. The column order must match the indexes read in recording_hit.
constexpr std::string_view kRecordingHits =
    "SELECT id, title, file_path FROM recordings WHERE status != 'deleted' AND (title LIKE ?1 ESCAPE '\\' OR "
    "file_path LIKE ?1 ESCAPE '\\' OR created_at LIKE ?1 ESCAPE '\\') ORDER BY created_at DESC LIMIT ?2";
// Each matching segment is a row of its own, so one recording can give several hits.
constexpr std::string_view kTranscriptHits =
    "SELECT r.id, r.title, s.text, s.start_seconds FROM transcript_segments s JOIN recordings r ON "
    "s.recording_id = r.id WHERE r.status != 'deleted' AND s.text LIKE ?1 ESCAPE '\\' "
    "ORDER BY r.created_at DESC, s.position LIMIT ?2";
constexpr std::string_view kScreenshotHits =
    "SELECT id, title FROM screenshots WHERE title LIKE ?1 ESCAPE '\\' OR created_at LIKE ?1 ESCAPE '\\' "
    "ORDER BY created_at DESC LIMIT ?2";

// Runs one hit statement with the pattern and the per-kind limit, mapping each row.
template <class Map>
SqlStatus collect(Connection& connection, std::string_view sql, const std::string& pattern,
                  std::vector<SearchHit>& hits, Map map_row) {
  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all(pattern, kSearchRowsPerKind); !bound) return bound;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    auto hit = map_row(*stmt);
    if (!hit) return std::unexpected(hit.error());
    // Hits are appended after those of earlier statements. If a later row fails, the ones already
    // added stay in the vector, and search_library drops them by returning the error instead.
    hits.push_back(std::move(*hit));
  }
}

SqlResult<SearchHit> recording_hit(const Statement& row) {
  auto id = read_text_column(row, 0);
  auto title = read_text_column(row, 1);
  auto path = read_text_column(row, 2);
  if (!id) return std::unexpected(id.error());
  if (!title) return std::unexpected(title.error());
  if (!path) return std::unexpected(path.error());
  SearchHit hit;
  hit.recording_id = std::move(*id);
  hit.title = std::move(*title);
  // The query matches the whole path but the snippet shows only its last part, so a hit on a
  // folder name may not show the matched text.
  hit.snippet = file_name_of(*path);
  return hit;
}

SqlResult<SearchHit> transcript_hit(const Statement& row) {
  auto id = read_text_column(row, 0);
  auto title = read_text_column(row, 1);
  auto text = read_text_column(row, 2);
  auto start = read_real_column(row, 3);
  if (!id) return std::unexpected(id.error());
  if (!title) return std::unexpected(title.error());
  if (!text) return std::unexpected(text.error());
  if (!start) return std::unexpected(start.error());
  SearchHit hit;
  hit.recording_id = std::move(*id);
  hit.title = std::move(*title);
  hit.snippet = std::move(*text);
  hit.start_seconds = *start;
  return hit;
}

SqlResult<SearchHit> screenshot_hit(const Statement& row) {
  auto id = read_text_column(row, 0);
  auto title = read_text_column(row, 1);
  if (!id) return std::unexpected(id.error());
  if (!title) return std::unexpected(title.error());
  SearchHit hit;
  hit.kind = SearchHit::Kind::Screenshot;
  hit.screenshot_id = std::move(*id);
  hit.title = std::move(*title);
  return hit;
}

}  // namespace

// Trailing slashes and "/." parts are stripped until neither is left: "/a/b.mp4/./" becomes
// "/a/b.mp4/.", then "/a/b.mp4", and gives "b.mp4". Paths without a file name, such as "", "/",
// "." or "a/..", give an empty string.
std::string file_name_of(std::string_view path) {
  while (true) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return {};
    if (path.ends_with("/.")) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  return std::string(name);
}

AppResult<std::vector<SearchHit>> search_library(Db& db, std::string_view trimmed_text) {
  const std::string pattern = escape_like_pattern(trimmed_text);
  // All three statements run inside one call of with, so no other operation through this Db can
  // come between them.
  auto hits = db.with([&](Connection& connection) -> SqlResult<std::vector<SearchHit>> {
    std::vector<SearchHit> found;
    if (auto done = collect(connection, kRecordingHits, pattern, found, recording_hit); !done) {
      return std::unexpected(done.error());
    }
    if (auto done = collect(connection, kTranscriptHits, pattern, found, transcript_hit); !done) {
      return std::unexpected(done.error());
    }
    if (auto done = collect(connection, kScreenshotHits, pattern, found, screenshot_hit); !done) {
      return std::unexpected(done.error());
    }
    return found;
  });
  if (!hits) return std::unexpected(app_error_from_sqlite(hits.error()));
  // The cut comes after all three kinds are gathered, so screenshots, being last, are dropped
  // first and recordings last.
  if (hits->size() > kSearchHitLimit) hits->resize(kSearchHitLimit);
  return std::move(*hits);
}

// Absent ids and times are written as null, so every item has the same six keys.
template <class Json>
Json search_hits_to_json(const std::vector<SearchHit>& hits) {
  auto out = Json::array();
  for (const auto& hit : hits) {
    Json item = Json::object();
    item["kind"] = hit.kind == SearchHit::Kind::Recording ? "recording" : "screenshot";
    item["recording_id"] = hit.recording_id ? Json(*hit.recording_id) : Json(nullptr);
    item["screenshot_id"] = hit.screenshot_id ? Json(*hit.screenshot_id) : Json(nullptr);
    item["title"] = hit.title;
    item["snippet"] = hit.snippet;
    // JSON has no notation for infinity or NaN, so such a time becomes null as well.
    item["start_seconds"] =
        hit.start_seconds && std::isfinite(*hit.start_seconds) ? Json(*hit.start_seconds) : Json(nullptr);
    out.push_back(std::move(item));
  }
  return out;
}

// The template body is visible only in this source file, so callers link against these two
// instantiations; another JSON type needs its own line here. The first sorts keys by name, the
// second keeps the order of assignment, "kind" first.
template nlohmann::json search_hits_to_json<nlohmann::json>(const std::vector<SearchHit>&);
template nlohmann::ordered_json search_hits_to_json<nlohmann::ordered_json>(const std::vector<SearchHit>&);

}  // namespace kovane::database
