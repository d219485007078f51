#pragma once

// What a move to the Trash that was cut short leaves there. The desktop's Trash first writes the
// entry that describes the item (info/NAME.trashinfo, through a temporary file beside it) and
// only then moves the item into files/NAME; a process killed in between leaves an entry whose item
// never arrived, while the item is still at its path.

#include <cstddef>
#include <filesystem>

namespace kovane::filesystem {

// Removes the Trash entries, and the temporary files of entries, that describe `path` (an
// absolute path whose item is still there) and whose item is not in the Trash: named after the
// item as the Trash names it, and either empty or naming `path`. Looks in the home Trash and, for
// an item on another file system, in the Trash folders at its top. Gives how many went.
std::size_t remove_unfinished_trash_entries(const std::filesystem::path& path);

}  // namespace kovane::filesystem
