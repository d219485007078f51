/*
 * Reads and writes the screenshots table through Db::with, turning SQLite errors into application
 * errors on the way out. Reads share one column list and one row reader, which yields views into
 * the statement; the callers either copy these into a Screenshot or write them out as JSON before
 * stepping on. Both list functions run through each_screenshot_row, which owns the search and the
 * ordering. Whether the file exists is not stored but looked up while reading.
 */
#include "database/screenshots.h"

#include <functional>
#include <limits>

#include "core/timestamp.h"
#include "database/columns.h"
#include "database/file_facts.h"
#include "database/recording_query.h"
#include "database/screenshot_json.h"
#include "filesystem/regular_file.h"

namespace kovane::database {
namespace {

// SQLite integers are 64-bit and signed, so the range is checked before narrowing: 4294967295 is
// accepted, while 4294967296 and -1 give an error that names the column instead of a wrapped
// value.
SqlResult<std::uint32_t> read_u32_column(const Statement& row, int index) {
  auto value = read_integer_column(row, index);
  if (!value) return std::unexpected(value.error());
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(SqliteError{0, 0, "column " + row.column_name(index) + " is out of range", false});
  }
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

// read_screenshot_row fetches these columns by position, from id at 0 to created_at at 8, so a
// reordering here has to be matched there. Callers append their own WHERE and ORDER BY.
const std::string_view kScreenshotSelect =
    "SELECT id, file_path, title, width, height, file_size, format, thumbnail_path, created_at FROM screenshots";

SqlResult<ScreenshotRow> read_screenshot_row(const Statement& row) {
  ScreenshotRow shot;
  auto id = read_text_view(row, 0);
  if (!id) return std::unexpected(id.error());
  auto file_path = read_text_view(row, 1);
  if (!file_path) return std::unexpected(file_path.error());
  auto title = read_text_view(row, 2);
  if (!title) return std::unexpected(title.error());
  auto width = read_u32_column(row, 3);
  if (!width) return std::unexpected(width.error());
  auto height = read_u32_column(row, 4);
  if (!height) return std::unexpected(height.error());
  auto file_size = read_integer_column(row, 5);
  if (!file_size) return std::unexpected(file_size.error());
  auto format = read_text_view(row, 6);
  if (!format) return std::unexpected(format.error());
  auto thumbnail = read_optional_text_view(row, 7);
  if (!thumbnail) return std::unexpected(thumbnail.error());
  auto created_at = read_text_view(row, 8);
  if (!created_at) return std::unexpected(created_at.error());
  shot.id = *id;
  shot.file_path = *file_path;
  shot.title = *title;
  shot.width = *width;
  shot.height = *height;
  // Clamps before the unsigned cast: a stored -1 becomes 0 rather than 18446744073709551615. Width
  // and height, by contrast, reject negative values.
  shot.file_size = *file_size < 1 ? 0 : static_cast<std::uint64_t>(*file_size);
  shot.format = *format;
  shot.thumbnail_path = *thumbnail;
  shot.created_at = *created_at;
  return shot;
}

// Copies every text out of the statement, so the result stays valid after the next step or once
// the statement is gone.
SqlResult<Screenshot> screenshot_from_row(const Statement& row) {
  auto read = read_screenshot_row(row);
  if (!read) return std::unexpected(read.error());
  Screenshot shot;
  shot.id = read->id;
  shot.file_path = read->file_path;
  shot.title = read->title;
  shot.width = read->width;
  shot.height = read->height;
  shot.file_size = read->file_size;
  shot.format = read->format;
  if (read->thumbnail_path) shot.thumbnail_path = std::string(*read->thumbnail_path);
  // Checks the disk for each row, and it does so inside the database callback when reached from
  // the queries below.
  shot.file_exists = filesystem::is_regular_file(shot.file_path);
  shot.created_at = read->created_at;
  return shot;
}

AppResult<Screenshot> screenshot_by_id(Db& db, std::string_view id) {
  auto found = db.with([&](Connection& connection) -> SqlResult<Screenshot> {
    auto stmt = connection.prepare(std::string(kScreenshotSelect) + " WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, id); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // Turns an empty result into an SQLite error, so that the conversion after the callback
    // reports a missing id as NotFound.
    if (!*row) return std::unexpected(SqliteError::query_returned_no_rows());
    // The row has to be copied here, while stmt is still alive.
    return screenshot_from_row(*stmt);
  });
  if (!found) return std::unexpected(app_error_from_sqlite(found.error()));
  return std::move(*found);
}

namespace {

// Runs the list under the library mutex, handing each row to `each` as it is read.
AppStatus each_screenshot_row(Db& db, std::optional<std::string_view> search,
                              const std::function<SqlStatus(const Statement&)>& each) {
  // A search that is empty after trimming is treated like no search, so the whole table is listed.
  const std::string trimmed = search ? trim_search(*search) : std::string();
  auto listed = db.with([&](Connection& connection) -> SqlStatus {
    std::string sql(kScreenshotSelect);
    // Both comparisons use ?1, so a single bind serves them. The ESCAPE character goes with
    // escape_like_pattern, which lets a typed % or _ match itself.
    if (!trimmed.empty()) sql += " WHERE title LIKE ?1 ESCAPE '\\' OR created_at LIKE ?1 ESCAPE '\\'";
    sql += " ORDER BY created_at DESC";
    auto stmt = connection.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    // Must test the same condition as the WHERE clause above, since without that clause the
    // statement has no ?1 to bind.
    if (!trimmed.empty()) {
      if (auto bound = stmt->bind(1, escape_like_pattern(trimmed)); !bound) return std::unexpected(bound.error());
    }
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return {};
      // A failure in the callback ends the listing at once and is returned like an error from the
      // statement itself.
      if (auto handled = each(*stmt); !handled) return handled;
    }
  });
  if (!listed) return std::unexpected(app_error_from_sqlite(listed.error()));
  return {};
}

}  // namespace

// Uses screenshot_from_row because the records are kept after the statement has moved on.
AppResult<std::vector<Screenshot>> query_screenshots(Db& db, std::optional<std::string_view> search) {
  std::vector<Screenshot> out;
  auto listed = each_screenshot_row(db, search, [&](const Statement& row) -> SqlStatus {
    auto shot = screenshot_from_row(row);
    if (!shot) return std::unexpected(shot.error());
    out.push_back(std::move(*shot));
    return {};
  });
  if (!listed) return std::unexpected(listed.error());
  return out;
}

// Works from the views without building Screenshot records, which is possible because each row is
// appended to the text before the next step. If a row fails, the partial text is dropped and only
// the error is returned.
AppResult<std::string> list_screenshots_text(Db& db, std::optional<std::string_view> search) {
  std::string out = "[";
  // One FileFacts serves all rows of this listing and ends with it.
  FileFacts facts;
  auto listed = each_screenshot_row(db, search, [&](const Statement& row) -> SqlStatus {
    auto shot = read_screenshot_row(row);
    if (!shot) return std::unexpected(shot.error());
    if (out.size() > 1) out += ',';
    append_screenshot_json(out, *shot, facts.is_regular_file(shot->file_path));
    return {};
  });
  if (!listed) return std::unexpected(listed.error());
  out += ']';
  return out;
}

AppResult<Screenshot> insert_screenshot(Db& db, const NewScreenshot& row) {
  // Taken before the library mutex is requested, so the stored time does not include any wait for
  // it.
  const std::string created_at = timestamp_now();
  auto inserted = db.with([&](Connection& connection) {
    return connection.execute(
        "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, "
        "created_at)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        row.id, row.file_path, row.title, static_cast<std::int64_t>(row.width), static_cast<std::int64_t>(row.height),
        static_cast<std::int64_t>(row.file_size), row.format, row.thumbnail_path, created_at);
  });
  if (!inserted) return std::unexpected(app_error_from_sqlite(inserted.error()));
  // The read-back runs after the insert's callback has returned, as a separate turn on the mutex.
  // It also fills file_exists, which the new row's data does not carry.
  return screenshot_by_id(db, row.id);
}

AppStatus update_screenshot_image(Db& db, std::string_view id, std::uint32_t width, std::uint32_t height,
                                  std::uint64_t file_size) {
  auto changed = db.with([&](Connection& connection) {
    return connection.execute(
        "UPDATE screenshots SET width = ?1, height = ?2, file_size = ?3, format = ?4 WHERE id = ?5",
        static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), static_cast<std::int64_t>(file_size),
        "png", id);
  });
  if (!changed) return std::unexpected(app_error_from_sqlite(changed.error()));
  // The statement succeeds even when no row matches, so the number of changed rows is what reveals
  // an unknown id.
  if (*changed == 0) return std::unexpected(AppError::not_found("The screenshot"));
  return {};
}

AppStatus set_screenshot_thumbnail(Db& db, std::string_view id, std::string_view thumbnail_path) {
  auto changed = db.with([&](Connection& connection) {
    return connection.execute("UPDATE screenshots SET thumbnail_path = ?1 WHERE id = ?2", thumbnail_path, id);
  });
  if (!changed) return std::unexpected(app_error_from_sqlite(changed.error()));
  return {};
}

// The number of deleted rows is not examined, so deleting an id that is already gone succeeds.
AppStatus delete_screenshot_row(Db& db, std::string_view id) {
  auto deleted =
      db.with([&](Connection& connection) { return connection.execute("DELETE FROM screenshots WHERE id = ?1", id); });
  if (!deleted) return std::unexpected(app_error_from_sqlite(deleted.error()));
  return {};
}

}  // namespace kovane::database
