#include "commands/prewritten.h"

#include <cstdint>

namespace kovane::commands {
namespace {

// Marks a result that holds JSON text instead of a value.
constexpr std::uint8_t kPrewrittenText = 0x4a;

}  // namespace

nlohmann::json prewritten(std::string json_text) {
  return nlohmann::json::binary(nlohmann::json::binary_t::container_type(json_text.begin(), json_text.end()),
                                kPrewrittenText);
}

nlohmann::json prewritten(const nlohmann::ordered_json& value) {
  return prewritten(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string result_text(const nlohmann::json& result) {
  if (result.is_binary() && result.get_binary().has_subtype() && result.get_binary().subtype() == kPrewrittenText) {
    const auto& bytes = result.get_binary();
    return std::string(bytes.begin(), bytes.end());
  }
  return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kovane::commands
