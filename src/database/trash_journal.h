#pragma once

// Library items whose file is on its way to the Trash (table pending_trash). An item's entry is
// written before its file is moved and goes in one transaction with the item's row once the file
// has gone, so a process killed in between never leaves a row whose file is missing for good: the
// next start finishes the deletion (the file gone) or forgets the entry (the file still there).

#include <string>
#include <string_view>
#include <vector>

#include "errors/app_error.h"

namespace kovane::database {

class Db;

enum class TrashItem { Recording, Screenshot };

struct PendingTrash {
  TrashItem kind = TrashItem::Recording;
  std::string id;
  std::string file_path;
};

// Notes that the item's file is about to be moved to the Trash (a second note replaces the first).
AppStatus journal_trash(Db& db, TrashItem kind, std::string_view id, std::string_view file_path);

// The move did not happen: the item stays as it is.
AppStatus forget_trash(Db& db, TrashItem kind, std::string_view id);

// Deletes the item's row (its dependent rows follow the schema's delete rules) and its entry, in
// one transaction. An item without an entry, or without a row, is no error.
AppStatus delete_trashed_row(Db& db, TrashItem kind, std::string_view id);

// Every entry a previous run left, oldest first.
AppResult<std::vector<PendingTrash>> pending_trash(Db& db);

}  // namespace kovane::database
