/*
 * Reads single columns of a result row with a check of the storage class first, because SQLite
 * would otherwise convert a value of another class without a word. The text readers build on one
 * another: the view readers do the checks, and the owning ones copy what those return.
 */
#include "database/columns.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include "core/unicode_text.h"

namespace kovane::database {
namespace {

std::string_view type_name(ColumnType type) {
  switch (type) {
    case ColumnType::Integer: return "Integer";
    case ColumnType::Real: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
    case ColumnType::Null: return "Null";
  }
  return "Null";
}

// Describes the value in the current row, so it must be called before the statement steps on:
// "invalid column type Null at index: 2, name: title".
SqliteError wrong_type(const Statement& row, int index) {
  return SqliteError{SQLITE_MISMATCH, SQLITE_MISMATCH,
                     fmt::format("invalid column type {} at index: {}, name: {}", type_name(row.column_type(index)),
                                 index, row.column_name(index))};
}

}  // namespace

SqlResult<std::string_view> read_text_view(const Statement& row, int index) {
  // The type has to be asked before the text is fetched, since fetching can convert the value and
  // SQLite leaves the type undefined after that.
  if (row.column_type(index) != ColumnType::Text) return std::unexpected(wrong_type(row, index));
  const std::string_view value = row.column_text_view(index);
  if (!text::is_valid_utf8(value)) {
    return std::unexpected(
        SqliteError{SQLITE_MISMATCH, SQLITE_MISMATCH,
                    fmt::format("invalid UTF-8 text at index: {}, name: {}", index, row.column_name(index))});
  }
  // Points into SQLite's own memory, which lasts only until the statement steps, resets or ends.
  return value;
}

SqlResult<std::optional<std::string_view>> read_optional_text_view(const Statement& row, int index) {
  // NULL is sorted out first because read_text_view would report it as a wrong type.
  if (row.column_type(index) == ColumnType::Null) return std::optional<std::string_view>{};
  auto value = read_text_view(row, index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string_view>(*value);
}

SqlResult<std::string> read_text_column(const Statement& row, int index) {
  auto value = read_text_view(row, index);
  if (!value) return std::unexpected(value.error());
  return std::string(*value);
}

SqlResult<std::optional<std::string>> read_optional_text_column(const Statement& row, int index) {
  auto value = read_optional_text_view(row, index);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<std::string>{};
  return std::optional<std::string>(std::string(**value));
}

SqlResult<std::int64_t> read_integer_column(const Statement& row, int index) {
  if (row.column_type(index) != ColumnType::Integer) return std::unexpected(wrong_type(row, index));
  return row.column_int64(index);
}

SqlResult<double> read_real_column(const Statement& row, int index) {
  const auto type = row.column_type(index);
  // Whole numbers may be stored as integers; the conversion to double is exact up to 2^53.
  if (type != ColumnType::Integer && type != ColumnType::Real) return std::unexpected(wrong_type(row, index));
  return row.column_double(index);
}

SqlResult<bool> read_bool_column(const Statement& row, int index) {
  // NULL is an error here, not false.
  auto value = read_integer_column(row, index);
  if (!value) return std::unexpected(value.error());
  return *value != 0;
}

}  // namespace kovane::database
