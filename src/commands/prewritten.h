#pragma once

// Results a command writes as JSON text itself, for results that can be large (a whole library):
// the text travels to the page as it stands, without a tree being built and dumped.

#include <string>

#include <nlohmann/json.hpp>

namespace kovane::commands {

// A result value carrying `json_text`, which must be one complete JSON value.
nlohmann::json prewritten(std::string json_text);
// A result value carrying the compact text of `value`, its keys in the order they were written.
nlohmann::json prewritten(const nlohmann::ordered_json& value);
// The JSON text the page receives for a result value; from a result given up, without a copy.
std::string result_text(const nlohmann::json& result);
std::string result_text(nlohmann::json&& result);

}  // namespace kovane::commands
