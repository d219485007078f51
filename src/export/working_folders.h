#pragma once

// Where exports have written: each export's working file (a hidden file beside its output,
// published only when whole) lies in the output's folder, so those folders are listed in the
// library's folder before the export starts. A process killed in the middle leaves its working
// file there; the next start removes what such a process left in the listed folders and keeps
// only the folders that still hold a working file.

#include <filesystem>

#include "core/core.h"

namespace kovane::exports {

// Adds the folder to the list (once); a list that cannot be written is logged.
void remember_working_folder(const Core& core, const std::filesystem::path& folder);

// Removes, from every listed folder, the working files whose maker is no longer running, then
// keeps in the list only the folders where a working file is left. Never fails; a folder that
// cannot be read is passed over.
void sweep_working_folders(const Core& core);

}  // namespace kovane::exports
