#pragma once

// Runs several statements as one deferred transaction on a connection whose mutex the caller
// already holds.

#include <type_traits>

#include "database/connection.h"

namespace kovane::database {

// Rolls back when a transaction is still open; a failing rollback is ignored because the
// first error is the one worth reporting.
void rollback_if_open(Connection& connection);

// "BEGIN DEFERRED", then `body` (returning SqlStatus or SqlResult<T>), then "COMMIT". Any
// failure rolls the whole transaction back and returns the first error.
template <class F>
auto in_transaction(Connection& connection, F&& body) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  if (auto begun = connection.execute_batch("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  Result result = body();
  if (result) {
    auto committed = connection.execute_batch("COMMIT");
    if (committed) return result;
    result = std::unexpected(committed.error());
  }
  rollback_if_open(connection);
  return result;
}

}  // namespace kovane::database
