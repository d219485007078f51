#pragma once

// Strict readers of one column of the current result row: a value of another storage class,
// or text that is not valid UTF-8, is a database error naming the column.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/connection.h"

namespace kovane::database {

SqlResult<std::string> read_text_column(const Statement& row, int index);
// NULL gives nullopt.
SqlResult<std::optional<std::string>> read_optional_text_column(const Statement& row, int index);
// The same checks, the text left in place (see Statement::column_text_view).
SqlResult<std::string_view> read_text_view(const Statement& row, int index);
SqlResult<std::optional<std::string_view>> read_optional_text_view(const Statement& row, int index);
SqlResult<std::int64_t> read_integer_column(const Statement& row, int index);
// An integer or a real.
SqlResult<double> read_real_column(const Statement& row, int index);
// An integer; non-zero is true.
SqlResult<bool> read_bool_column(const Statement& row, int index);

}  // namespace kovane::database
