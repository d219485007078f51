#include "commands/prewritten.h"

#include <cstdint>

namespace kovane::commands {
namespace {

// Marks a result that holds JSON text instead of a value.
constexpr std::uint8_t kPrewrittenText = 0x4a;

// The text rides as a string beside a marker that no value read from JSON can hold (a binary
// value), so that it is moved, never copied, on its way to the page.
bool is_prewritten(const nlohmann::json& result) {
  if (!result.is_array() || result.size() != 2 || !result[1].is_string()) return false;
  const auto& marker = result[0];
  return marker.is_binary() && marker.get_binary().has_subtype() && marker.get_binary().subtype() == kPrewrittenText;
}

}  // namespace

nlohmann::json prewritten(std::string json_text) {
  nlohmann::json result = nlohmann::json::array();
  result.push_back(nlohmann::json::binary({}, kPrewrittenText));
  result.push_back(std::move(json_text));
  return result;
}

nlohmann::json prewritten(const nlohmann::ordered_json& value) {
  return prewritten(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string result_text(const nlohmann::json& result) {
  if (is_prewritten(result)) return result[1].get_ref<const std::string&>();
  return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string result_text(nlohmann::json&& result) {
  if (is_prewritten(result)) return std::move(result[1].get_ref<std::string&>());
  return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kovane::commands
