#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "database/screenshots.h"

namespace kovane::database {

// {"id","file_path","title","width","height","file_size","format","thumbnail_path","file_exists","created_at"}:
// Json is nlohmann::ordered_json (the keys in that order, as the page receives them) or
// nlohmann::json (sorted).
template <class Json>
Json screenshot_to_json(const Screenshot& shot);
// The compact text of a list of them, written straight from the records with the keys in that
// order: a large library's list is never built as a tree.
std::string serialize_screenshots(const std::vector<Screenshot>& shots);
// One object of that list, straight from a row as it is read.
void append_screenshot_json(std::string& out, const ScreenshotRow& shot, bool file_exists);

}  // namespace kovane::database
