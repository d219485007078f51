#pragma once

// Screenshot rows of the library: the record, its reads and its writes. Each operation takes the
// library mutex for its own statement only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

struct Screenshot {
  std::string id;
  std::string file_path;
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t file_size = 0;
  std::string format;  // "png", "jpeg" or "heic", as stored
  std::optional<std::string> thumbnail_path;
  bool file_exists = false;  // a regular file at file_path when the row was read
  std::string created_at;
};

// The columns every read of screenshots selects, in the record's order.
extern const std::string_view kScreenshotSelect;

// One row of kScreenshotSelect as stored, its texts left in the statement (valid until the next step).
struct ScreenshotRow {
  std::string_view id;
  std::string_view file_path;
  std::string_view title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t file_size = 0;
  std::string_view format;
  std::optional<std::string_view> thumbnail_path;
  std::string_view created_at;
};

// Reads the columns in order; the first column that cannot be read is the error.
SqlResult<ScreenshotRow> read_screenshot_row(const Statement& row);

SqlResult<Screenshot> screenshot_from_row(const Statement& row);

// NotFound "The item could not be found." when no row has the id.
AppResult<Screenshot> screenshot_by_id(Db& db, std::string_view id);

// Newest first; a search (trimmed here) matches the title or the creation time literally.
AppResult<std::vector<Screenshot>> query_screenshots(Db& db, std::optional<std::string_view> search);
// The same list as the command answers it: a JSON array written straight from the rows as they are
// read, under the library mutex.
AppResult<std::string> list_screenshots_text(Db& db, std::optional<std::string_view> search);

struct NewScreenshot {
  std::string id;
  std::string file_path;
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t file_size = 0;
  std::string format;
  std::optional<std::string> thumbnail_path;
};

// Inserts the row (created now) and reads it back.
AppResult<Screenshot> insert_screenshot(Db& db, const NewScreenshot& row);

// The facts of the image that replaced the file; the format becomes "png". NotFound "The
// screenshot could not be found." when no row has the id.
AppStatus update_screenshot_image(Db& db, std::string_view id, std::uint32_t width, std::uint32_t height,
                                  std::uint64_t file_size);

// An unknown id is not an error.
AppStatus set_screenshot_thumbnail(Db& db, std::string_view id, std::string_view thumbnail_path);

// Deletes the row and, through the schema, its annotation documents.
AppStatus delete_screenshot_row(Db& db, std::string_view id);

}  // namespace kovane::database
