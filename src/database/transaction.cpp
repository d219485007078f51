/*
 * Issues ROLLBACK only while the connection still reports an open transaction.
 */
#include "database/transaction.h"

namespace kovane::database {

void rollback_if_open(Connection& connection) {
  if (connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
}

}  // namespace kovane::database
