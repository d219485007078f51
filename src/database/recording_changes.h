#pragma once

// The catalogue's writes to one recording row: title, favourite mark, keystroke track, the
// outcome of a library-file rebuild, and deletion.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "database/recording_tracks.h"
#include "errors/app_error.h"

namespace kovane::database {

// Each returns the number of rows changed (0 for an unknown id); updated_at becomes now.
AppResult<std::int64_t> set_recording_title(Db& db, std::string_view id, std::string_view title);
AppResult<std::int64_t> set_recording_favorite(Db& db, std::string_view id, bool favorite);

// Stores the keystroke_track column's text in its own transaction; updated_at becomes now.
AppStatus set_keystroke_track(Db& db, std::string_view id, std::string_view track_text);

// What a rebuild of the library file left: the clean capture kept aside (none once it went back
// in place), the file's size, the zooms drawn (none: not zoomed) and the label ids drawn, which
// become the keystroke track's `baked` list when the column holds a readable track.
struct RebuiltFile {
  std::optional<std::string> raw_file_path;
  std::uint64_t file_size = 0;
  std::vector<ZoomSegment> zooms;
  std::optional<std::vector<std::uint32_t>> baked_labels;
};
AppStatus record_rebuild(Db& db, std::string_view id, const RebuiltFile& rebuilt);

}  // namespace kovane::database
