/*
 * Builds one SELECT for a library section and search text, runs it under the library mutex and
 * passes the rows on as they are read. list_statement adds conditions and their parameters side by
 * side, and each_row binds and steps the result. for_each_recording maps rows to records,
 * query_recordings collects those, and list_recordings_text skips the records and writes JSON from
 * the rows. The caller passes in the current time, from which the date sections derive their lower
 * bound. check_search_length is not called on this path.
 */
#include "database/recording_query.h"

#include <algorithm>
#include <ctime>

#include "core/timestamp.h"
#include "core/unicode_text.h"
#include "database/recording_json.h"

namespace kovane::database {
namespace {

// A local date's 00:00:00 as an instant: of two instants the earlier, none when it is skipped.
std::optional<std::time_t> local_midnight(int year, int month, int day) {
  std::optional<std::time_t> earliest;
  // Midnight is tried as standard time and as summer time, since it occurs twice when the clock is
  // set back across it. On a winter date the summer reading typically lands at 23:00 the evening
  // before with the flag at 0, so the check below drops it.
  for (int dst : {0, 1}) {
    std::tm wanted{};
    wanted.tm_year = year;
    wanted.tm_mon = month;
    wanted.tm_mday = day;
    wanted.tm_isdst = dst;
    const std::time_t instant = std::mktime(&wanted);
    if (instant == static_cast<std::time_t>(-1)) continue;
    std::tm back{};
    if (!localtime_r(&instant, &back)) continue;
    // mktime moves a time the clock never shows; only a round trip proves it exists.
    const bool exists = back.tm_year == wanted.tm_year && back.tm_mon == wanted.tm_mon &&
                        back.tm_mday == wanted.tm_mday && back.tm_hour == 0 && back.tm_min == 0 && back.tm_sec == 0 &&
                        back.tm_isdst == dst;
    if (exists && (!earliest || instant < *earliest)) earliest = instant;
  }
  return earliest;
}

}  // namespace

AppStatus check_search_length(std::string_view search) {
  if (search.size() > kMaxSearchBytes) return std::unexpected(AppError::invalid_request("Search text is too long."));
  return {};
}

// White space is judged by code point, so the bytes are decoded first and encoded again
// afterwards.
std::string trim_search(std::string_view search) {
  return text::encode_utf8(text::trim_white_space(text::decode_utf8_lossy(search)));
}

std::string escape_like_pattern(std::string_view text) {
  std::string pattern = "%";
  // Going byte by byte is enough, because the three special characters are ASCII and never occur
  // inside a longer UTF-8 sequence. The text 50%_a becomes %50\%\_a%.
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

std::optional<std::string> section_lower_bound(LibrarySection section, std::chrono::system_clock::time_point now) {
  if (section != LibrarySection::Today && section != LibrarySection::Week) return std::nullopt;
  const std::time_t now_t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (!localtime_r(&now_t, &local)) return std::nullopt;
  int day = local.tm_mday;
  // tm_wday counts from Sunday as 0, so Monday gives 0 days back and Sunday 6. On Wednesday the
  // 2nd this yields day 0, which mktime below turns into the last day of the previous month.
  if (section == LibrarySection::Week) day -= (local.tm_wday + 6) % 7;  // days since Monday
  // Normalise a day before the first of the month through a noon on that day, which always exists.
  std::tm date{};
  date.tm_year = local.tm_year;
  date.tm_mon = local.tm_mon;
  date.tm_mday = day;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  const std::time_t noon = std::mktime(&date);
  std::tm normalised{};
  if (noon == static_cast<std::time_t>(-1) || !localtime_r(&noon, &normalised)) return std::nullopt;
  const auto midnight = local_midnight(normalised.tm_year, normalised.tm_mon, normalised.tm_mday);
  if (!midnight) return std::nullopt;
  // The bound is compared with created_at as text, so it must have the same format as the stored
  // timestamps.
  return format_timestamp(std::chrono::system_clock::from_time_t(*midnight));
}

namespace {

// The one statement of a list and the values of its numbered parameters.
struct ListStatement {
  std::string sql;
  // The value at index i belongs to placeholder ?i+1.
  std::vector<std::string> parameters;
};

// Each value is pushed before its placeholder is written, so the list's size is its number. A
// search is ?1 on its own and ?2 after a date bound.
ListStatement list_statement(const RecordingQuery& query, std::chrono::system_clock::time_point now) {
  ListStatement list{std::string(kRecordingSelect) + " WHERE r.status != 'deleted'", {}};
  if (auto bound = section_lower_bound(query.section, now)) {
    list.parameters.push_back(std::move(*bound));
    list.sql += " AND r.created_at >= ?" + std::to_string(list.parameters.size());
  }
  if (query.section == LibrarySection::Favorites) list.sql += " AND r.favorite = 1";
  if (query.search) {
    const std::string trimmed = trim_search(*query.search);
    // A search of white space alone adds no condition, so the whole section is listed.
    if (!trimmed.empty()) {
      list.parameters.push_back(escape_like_pattern(trimmed));
      const std::string p = "?" + std::to_string(list.parameters.size());
      // One numbered parameter serves all four comparisons and is bound once. EXISTS keeps a
      // recording to a single row however many of its transcript segments match; a join would
      // repeat it.
      list.sql +=
          " AND (r.title LIKE " + p + " ESCAPE '\\' OR r.file_path LIKE " + p + " ESCAPE '\\' OR r.created_at LIKE " +
          p +
          " ESCAPE '\\' OR EXISTS (SELECT 1 FROM transcript_segments s WHERE s.recording_id = r.id AND s.text LIKE " +
          p + " ESCAPE '\\'))";
    }
  }
  list.sql += " ORDER BY r.created_at DESC";
  return list;
}

// Runs the list under the library mutex, handing each row to `each` as it is read; the first
// failure ends the list.
AppStatus each_row(Db& db, const ListStatement& list, const std::function<SqlStatus(const Statement&)>& each) {
  auto read = db.with([&](Connection& connection) -> SqlStatus {
    auto stmt = connection.prepare(list.sql);
    if (!stmt) return std::unexpected(stmt.error());
    // Stops before any row is read if the placeholders in the SQL and the collected values have
    // come apart.
    if (auto counted = stmt->expect_parameter_count(static_cast<int>(list.parameters.size())); !counted) {
      return std::unexpected(counted.error());
    }
    for (std::size_t i = 0; i < list.parameters.size(); ++i) {
      if (auto bound = stmt->bind(static_cast<int>(i + 1), list.parameters[i]); !bound) {
        return std::unexpected(bound.error());
      }
    }
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return {};
      // The callback must finish with the row's text views here, because the next step invalidates
      // them.
      if (auto handled = each(*stmt); !handled) return handled;
    }
  });
  if (!read) return std::unexpected(app_error_from_sqlite(read.error()));
  return {};
}

}  // namespace

AppStatus for_each_recording(Db& db, const RecordingQuery& query, std::chrono::system_clock::time_point now,
                             const std::function<void(Recording&)>& each) {
  // One FileFacts lives for the whole listing and is shared by its rows.
  FileFacts facts;
  return each_row(db, list_statement(query, now), [&](const Statement& row) -> SqlStatus {
    auto recording = recording_from_row(row, facts);
    if (!recording) return std::unexpected(recording.error());
    each(*recording);
    return {};
  });
}

AppResult<std::vector<Recording>> query_recordings(Db& db, const RecordingQuery& query,
                                                   std::chrono::system_clock::time_point now) {
  std::vector<Recording> recordings;
  // The record is a local of the row callback and is not read again after this call, so its
  // contents can be moved out.
  auto read = for_each_recording(db, query, now, [&](Recording& r) { recordings.push_back(std::move(r)); });
  if (!read) return std::unexpected(read.error());
  return recordings;
}

// Each row is read, checked against the disk and written out before the next step, while its views
// are still valid. If a later row fails, the text gathered so far is dropped and only the error is
// returned.
AppResult<std::string> list_recordings_text(Db& db, const RecordingQuery& query,
                                            std::chrono::system_clock::time_point now) {
  RecordingListText text;
  FileFacts facts;
  auto listed = each_row(db, list_statement(query, now), [&](const Statement& row) -> SqlStatus {
    auto read = read_recording_row(row);
    if (!read) return std::unexpected(read.error());
    text.add(*read, look_at_files(*read, facts));
    return {};
  });
  if (!listed) return std::unexpected(listed.error());
  return std::move(text).finish();
}

}  // namespace kovane::database
