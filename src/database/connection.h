#pragma once

// A small RAII wrapper over the SQLite connection and statement interface. The library has one
// connection (`Db`) whose mutex every operation holds for one statement or one transaction.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "errors/app_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kovane::database {

struct SqliteError {
  int code = 0;           // primary result code
  int extended_code = 0;  // extended result code
  std::string message;    // the database's own error text
  bool no_rows = false;   // a single-row query found nothing

  static SqliteError query_returned_no_rows();
};

template <class T>
using SqlResult = std::expected<T, SqliteError>;

// The storage class of one value in a result row.
enum class ColumnType { Integer, Real, Text, Blob, Null };
using SqlStatus = std::expected<void, SqliteError>;

// Missing row: NotFound "The item could not be found." (not logged); anything else is logged
// as "database error: {}" and becomes Database "The library database reported an error.".
AppError app_error_from_sqlite(const SqliteError& error);

class Statement {
 public:
  Statement() = default;
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  // Parameters are numbered from 1, as SQLite numbers them.
  SqlStatus bind(int index, std::int64_t value);
  SqlStatus bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  SqlStatus bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  SqlStatus bind(int index, double value);
  SqlStatus bind(int index, std::string_view value);
  SqlStatus bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  SqlStatus bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  SqlStatus bind(int index, std::nullptr_t);
  template <class T>
  SqlStatus bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind(index, *value);
  }

  int parameter_count() const;
  // Fails unless the statement has exactly `expected` parameters, so that a statement and the
  // values meant for it cannot drift apart.
  SqlStatus expect_parameter_count(int expected) const;

  // Binds the values to parameters 1, 2, ... in order.
  template <class... Args>
  SqlStatus bind_values(const Args&... args) {
    int index = 1;
    SqlStatus bound;
    ((bound ? (bound = bind(index++, args), 0) : 0), ...);
    return bound;
  }
  // As bind_values, after checking that the statement takes exactly that many parameters.
  template <class... Args>
  SqlStatus bind_all(const Args&... args) {
    if (auto counted = expect_parameter_count(static_cast<int>(sizeof...(Args))); !counted) return counted;
    return bind_values(args...);
  }

  // True while a row is available, false when the statement is done.
  SqlResult<bool> step();
  SqlStatus reset();
  // Steps to the end, discarding any rows.
  SqlStatus run();

  int column_count() const;
  bool column_is_null(int index) const;
  ColumnType column_type(int index) const;
  std::int64_t column_int64(int index) const;
  double column_double(int index) const;
  std::string column_text(int index) const;
  // The text in place: valid until the next step, reset or read of the same column as another type.
  std::string_view column_text_view(int index) const;
  std::optional<std::string> column_optional_text(int index) const;
  std::optional<std::int64_t> column_optional_int64(int index) const;
  std::optional<double> column_optional_double(int index) const;
  std::string column_name(int index) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  SqliteError error_from(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

class Connection {
 public:
  // Read-write, created when missing, URI names allowed, extended result codes, and no
  // SQLite-level mutex: the owner's mutex guards the connection.
  static SqlResult<Connection> open(const std::filesystem::path& path);
  // Read-only, never created, otherwise as `open`.
  static SqlResult<Connection> open_read_only(const std::filesystem::path& path);
  static SqlResult<Connection> open_in_memory();

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Runs a batch of statements (with comments) as one call.
  SqlStatus execute_batch(std::string_view sql);
  SqlResult<Statement> prepare(std::string_view sql);
  // Runs one statement with no result rows and the given parameters; returns the changed rows.
  template <class... Args>
  SqlResult<std::int64_t> execute(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_values(args...); !bound) return std::unexpected(bound.error());
    if (auto done = stmt->run(); !done) return std::unexpected(done.error());
    return changes();
  }

  SqlStatus pragma_update(std::string_view name, std::string_view value);
  SqlStatus busy_timeout(int milliseconds);
  // Writes the journal back into the database file and closes the connection, which then removes
  // the journal. Fails, and stays open and usable, while a statement of it is still alive; the
  // error names those statements. Every later use fails with "the library database is closed".
  SqlStatus close();
  std::int64_t changes() const;
  bool in_transaction() const;
  SqliteError last_error() const;
  sqlite3* raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  static SqlResult<Connection> open_with(const std::filesystem::path& path, int flags);
  sqlite3* db_ = nullptr;
};

// The process's one library connection with the mutex that guards it.
class Db {
 public:
  explicit Db(Connection connection) : connection_(std::move(connection)) {}

  // Holds the mutex while `fn` works on the connection.
  template <class F>
  auto with(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    std::lock_guard lock(mutex_);
    return fn(connection_);
  }

  // Closes the connection once the operation under way (if any) has finished; see
  // Connection::close.
  SqlStatus close() {
    std::lock_guard lock(mutex_);
    return connection_.close();
  }

 private:
  std::mutex mutex_;
  Connection connection_;
};

}  // namespace kovane::database
