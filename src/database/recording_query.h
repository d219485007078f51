#pragma once

// The recordings list of the library screen: one section, optionally narrowed by a search text
// matched as a literal substring, newest first.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "database/recording.h"
#include "errors/app_error.h"

namespace kovane::database {

enum class LibrarySection : std::uint8_t { All, Today, Week, Favorites };

struct RecordingQuery {
  LibrarySection section = LibrarySection::All;
  std::optional<std::string> search;
};

inline constexpr std::size_t kMaxSearchBytes = 256;

// InvalidRequest "Search text is too long." beyond 256 bytes, measured before trimming.
AppStatus check_search_length(std::string_view search);

// The search text without Unicode white space at either end.
std::string trim_search(std::string_view search);

// The LIKE pattern (backslash escape) that matches `text` as a literal substring.
std::string escape_like_pattern(std::string_view text);

// The earliest creation time a section lists, as library timestamp text: the start of today or of
// this week's Monday in the local time zone. nullopt for "all" and "favorites", and when that
// local midnight does not exist (a clock change skips it).
std::optional<std::string> section_lower_bound(LibrarySection section, std::chrono::system_clock::time_point now);

// Every recording that is not deleted and matches the query, newest first. Holds the library
// mutex for the query and the row mapping.
AppResult<std::vector<Recording>> query_recordings(Db& db, const RecordingQuery& query,
                                                   std::chrono::system_clock::time_point now);

// The same recordings handed to `each` one at a time as the rows are read, without building the
// list; `each` runs under the library mutex.
AppStatus for_each_recording(Db& db, const RecordingQuery& query, std::chrono::system_clock::time_point now,
                             const std::function<void(Recording&)>& each);

// The list as the command answers it: a JSON array of the recordings' objects, written straight from
// the rows as they are read, under the library mutex.
AppResult<std::string> list_recordings_text(Db& db, const RecordingQuery& query,
                                            std::chrono::system_clock::time_point now);

}  // namespace kovane::database
