#pragma once

// The command palette's lookup: recordings by title, path and creation time, transcript lines
// with their moment, and screenshots by title and creation time; a few short hits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

inline constexpr int kSearchRowsPerKind = 20;
inline constexpr std::size_t kSearchHitLimit = 40;

struct SearchHit {
  enum class Kind { Recording, Screenshot };
  Kind kind = Kind::Recording;
  std::optional<std::string> recording_id;
  std::optional<std::string> screenshot_id;
  std::string title;
  std::string snippet;  // the file name, a transcript line, or empty
  std::optional<double> start_seconds;
};

// The last component of a path, or empty text when it has none.
std::string file_name_of(std::string_view path);

// Hits for an already trimmed, non-empty text: recordings, then transcript lines, then
// screenshots, each newest first and at most 20, cut to 40 in all. The three statements see one
// state of the library.
AppResult<std::vector<SearchHit>> search_library(Db& db, std::string_view trimmed_text);

// Json is nlohmann::ordered_json (keys in their fixed order) or nlohmann::json (keys sorted).
template <class Json>
Json search_hits_to_json(const std::vector<SearchHit>& hits);

}  // namespace kovane::database
