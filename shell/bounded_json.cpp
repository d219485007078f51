#include "shell/bounded_json.h"

#include <nlohmann/json.hpp>

namespace kovane::shell {
namespace {

struct TooDeep {};

}  // namespace

std::expected<nlohmann::json, JsonRefusal> parse_bounded_json(std::string_view text, std::size_t max_nesting) {
  // The parser and its tree builder keep their own stacks on the heap; the callback stops them at
  // the first container past the limit, so the part already built stays shallow.
  const nlohmann::json::parser_callback_t limit = [max_nesting](int depth, nlohmann::json::parse_event_t event,
                                                                nlohmann::json&) {
    const bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= max_nesting) throw TooDeep{};
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), limit, true, false);
  } catch (const TooDeep&) {
    return std::unexpected(JsonRefusal{"recursion limit exceeded", true});
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonRefusal{e.what(), false});
  }
}

}  // namespace kovane::shell
