/*
 * Wraps SQLite's C interface in two owning types: a Connection opens the file and prepares
 * Statements, which are then bound, stepped and read. Moving either one empties its source, so a
 * handle is released once. Failures are returned as values whose text comes from the connection.
 * Connections are opened without SQLite's own mutex, so a connection and its statements must not
 * be used by two threads at once.
 */
#include "database/connection.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include "logging/log.h"

namespace kovane::database {

SqliteError SqliteError::query_returned_no_rows() {
  return SqliteError{SQLITE_DONE, SQLITE_DONE, "Query returned no rows", true};
}

AppError app_error_from_sqlite(const SqliteError& error) {
  // A missing row is an ordinary outcome and is not logged. For other errors the SQLite message
  // goes to the log only, and the caller gets a fixed sentence.
  if (error.no_rows) return AppError::not_found("The item");
  log::error("kovane_capture_lib::errors", "database error: {}", error.message);
  return {AppErrorCode::Database, "The library database reported an error."};
}

namespace {
SqliteError error_of(sqlite3* db, int rc) {
  SqliteError error;
  // The low byte is the primary code, the rest the extended part: 517 (SQLITE_BUSY_SNAPSHOT) gives
  // 5 (SQLITE_BUSY).
  error.code = rc & 0xff;
  error.extended_code = db ? sqlite3_extended_errcode(db) : rc;
  // The connection's message describes its latest call, so it has to be copied before another call
  // on the same connection replaces it.
  const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  error.message = text ? text : sqlite3_errstr(rc);
  return error;
}

SqliteError closed_error() {
  return SqliteError{SQLITE_MISUSE, SQLITE_MISUSE, "the database connection is closed"};
}

// The statements of the connection that are still alive, by their SQL text.
std::string open_statements(sqlite3* db) {
  std::string list;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt)) {
    const char* sql = sqlite3_sql(stmt);
    list += fmt::format("{}\"{}\"", list.empty() ? "" : ", ", sql ? sql : "");
  }
  return list;
}
}  // namespace

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is released before the other one is taken over; without the
    // self-check a move onto itself would finalize its own handle.
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

SqliteError Statement::error_from(int rc) const {
  return error_of(db_, rc);
}

// Parameters are numbered from 1, columns from 0. Binding fails on a statement that has been
// stepped and not reset.
SqlStatus Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return std::unexpected(error_from(rc));
  return {};
}

SqlStatus Statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) return std::unexpected(error_from(rc));
  return {};
}

SqlStatus Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so `value` need only live until the call returns.
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(error_from(rc));
  return {};
}

SqlStatus Statement::bind(int index, std::nullptr_t) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) return std::unexpected(error_from(rc));
  return {};
}

// True means a row is ready to be read, false that the statement has finished.
SqlResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_from(rc));
}

SqlStatus Statement::reset() {
  // The code repeats the failure of the last step, if there was one; the statement is reset all
  // the same. Clearing the bindings keeps old values out of the next run, where a parameter left
  // unbound is NULL.
  int rc = sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (rc != SQLITE_OK) return std::unexpected(error_from(rc));
  return {};
}

SqlStatus Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

int Statement::parameter_count() const {
  return sqlite3_bind_parameter_count(stmt_);
}

// SQLite runs a statement with unbound parameters as if they were NULL, so a wrong count would
// pass unnoticed. The count is the highest parameter number: ?4 used twice still makes 4.
SqlStatus Statement::expect_parameter_count(int expected) const {
  const int actual = parameter_count();
  if (actual == expected) return {};
  return std::unexpected(SqliteError{
      SQLITE_RANGE, SQLITE_RANGE, fmt::format("wrong number of parameters: {} bound, {} expected", expected, actual)});
}

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Real;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
  }
}

int Statement::column_count() const {
  return sqlite3_column_count(stmt_);
}

bool Statement::column_is_null(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

std::int64_t Statement::column_int64(int index) const {
  // Converts without an error: NULL gives 0 and the text "12" gives 12.
  return sqlite3_column_int64(stmt_, index);
}

double Statement::column_double(int index) const {
  return sqlite3_column_double(stmt_, index);
}

std::string Statement::column_text(int index) const {
  return std::string(column_text_view(index));
}

std::string_view Statement::column_text_view(int index) const {
  // The text must be fetched before its length: fetching may convert the value, and the length is
  // then that of the converted text. NULL gives an empty view.
  const auto* text = sqlite3_column_text(stmt_, index);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt_, index))};
}

std::optional<std::string> Statement::column_optional_text(int index) const {
  // Tested first because the plain reader turns NULL into an empty string, which could not be told
  // from stored empty text.
  if (column_is_null(index)) return std::nullopt;
  return column_text(index);
}

std::optional<std::int64_t> Statement::column_optional_int64(int index) const {
  if (column_is_null(index)) return std::nullopt;
  return column_int64(index);
}

std::optional<double> Statement::column_optional_double(int index) const {
  if (column_is_null(index)) return std::nullopt;
  return column_double(index);
}

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

SqlResult<Connection> Connection::open_with(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  // The URI flag makes a name beginning with "file:" be read as a URI.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It holds the error text and must
    // still be closed, in that order.
    SqliteError error = error_of(db, rc);
    sqlite3_close(db);
    return std::unexpected(error);
  }
  sqlite3_extended_result_codes(db, 1);
  // From here on the handle has an owner, so the early return below closes it.
  Connection connection(db);
  // A locked database is retried for up to five seconds before SQLITE_BUSY is returned.
  if (auto set = connection.busy_timeout(5000); !set) return std::unexpected(set.error());
  return connection;
}

SqlResult<Connection> Connection::open(const std::filesystem::path& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

SqlResult<Connection> Connection::open_read_only(const std::filesystem::path& path) {
  return open_with(path, SQLITE_OPEN_READONLY);
}

SqlResult<Connection> Connection::open_in_memory() {
  // Each such connection has a database of its own, which is gone once it closes.
  return open(":memory:");
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  // Unlike the plain close, this one accepts statements that are still alive and puts off the real
  // close until the last is finalized.
  if (db_) sqlite3_close_v2(db_);
}

SqlStatus Connection::close() {
  if (!db_) return {};
  // The close writes the journal back too, but says nothing when it cannot; this write-back says
  // why, and leaves the close nothing to do when no other program has the file open.
  int journal_frames = 0;
  int written_back = 0;
  // The passive mode copies what it can without waiting for readers or writers. Outside WAL mode
  // both counts come back as -1, so nothing is reported as unwritten.
  const int checkpoint =
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &journal_frames, &written_back);
  std::optional<SqliteError> unwritten;
  if (checkpoint != SQLITE_OK) {
    unwritten = error_of(db_, checkpoint);
  } else if (written_back < journal_frames) {
    // With 10 frames in the journal and 7 written back, the text says "3 of 10".
    unwritten = SqliteError{
        SQLITE_BUSY, SQLITE_BUSY,
        fmt::format("{} of {} journal pages could not be written back", journal_frames - written_back, journal_frames)};
  }
  // Refuses while statements are alive. The handle is then kept, so the connection still works and
  // the close can be tried again once they are gone.
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    SqliteError error = error_of(db_, rc);
    if (auto open = open_statements(db_); !open.empty()) error.message += fmt::format(" (still open: {})", open);
    return std::unexpected(error);
  }
  db_ = nullptr;
  // An error returned here comes after the close: the connection is closed, but part of the
  // journal was not written back by the checkpoint.
  if (unwritten) return std::unexpected(*unwritten);
  return {};
}

SqlStatus Connection::execute_batch(std::string_view sql) {
  if (!db_) return std::unexpected(closed_error());
  // sqlite3_exec needs a terminating zero, which a view does not promise.
  std::string text(sql);
  // Stops at the first failing statement; those before it keep their effect unless a transaction
  // around them is rolled back.
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

SqlResult<Statement> Connection::prepare(std::string_view sql) {
  if (!db_) return std::unexpected(closed_error());
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in the text is compiled; whatever follows it is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return std::unexpected(error_of(db_, rc));
  }
  return Statement(stmt, db_);
}

SqlStatus Connection::pragma_update(std::string_view name, std::string_view value) {
  // Both texts are the program's own constants; nothing from outside reaches a pragma.
  std::string sql = "PRAGMA " + std::string(name) + " = " + std::string(value);
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->run();
}

SqlStatus Connection::busy_timeout(int milliseconds) {
  if (!db_) return std::unexpected(closed_error());
  int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

std::int64_t Connection::changes() const {
  // Counts the rows of the latest completed INSERT, UPDATE or DELETE; other statements leave the
  // number as it was.
  return db_ ? sqlite3_changes64(db_) : 0;
}

bool Connection::in_transaction() const {
  // Autocommit is off between BEGIN and COMMIT or ROLLBACK. SQLite can roll back by itself after
  // some errors, and this then gives false.
  return db_ && sqlite3_get_autocommit(db_) == 0;
}

SqliteError Connection::last_error() const {
  if (!db_) return closed_error();
  return error_of(db_, sqlite3_errcode(db_));
}

}  // namespace kovane::database
