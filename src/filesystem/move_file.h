#pragma once

// Moving a finished file into place without ever overwriting what is already there.

#include <filesystem>
#include <functional>

#include "errors/app_error.h"

namespace kovane::filesystem {

// Moves `from` to `to`. Anything at `to` refuses the move with InvalidPath "A file with that name
// already exists.". Within a volume it is a rename; across volumes the file is copied under a
// hidden temporary name beside `to`, flushed to disk, renamed into place and only then is the
// source deleted, so a full disk or a crash never leaves a half file under the final name.
// `copied`, when given, runs between a copy's placing and the source's removal (a crash there
// leaves the file whole at both places).
AppStatus move_file(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::function<void()>& copied = {});

}  // namespace kovane::filesystem
