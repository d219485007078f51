/*
 * Reads and writes JSON text through nlohmann::json and turns its exceptions into return values.
 * Reading limits the nesting depth while the text is parsed; writing first searches the value for
 * numbers that are not finite, then dumps it. Two further functions map a NativeError to an object
 * and back.
 */
#include "bridge/JsonCoding.h"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

namespace kovane::native {
namespace {

struct TooDeep {};

// The first number in the value that JSON cannot carry, if any. Walks without recursion.
const Json* firstNonFinite(const Json& root) {
  std::vector<const Json*> pending{&root};
  while (!pending.empty()) {
    // Later siblings come off the stack first, so [inf, nan] returns the nan.
    const Json* value = pending.back();
    pending.pop_back();
    if (value->is_number_float()) {
      if (!std::isfinite(value->get<double>())) return value;
    } else if (value->is_structured()) {
      for (const auto& child : *value) pending.push_back(&child);
    }
  }
  return nullptr;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
  // The root has depth 0, so 128 nested levels pass and the 129th is refused. Throwing stops the
  // parse, whereas returning false would only drop that value and read on.
  const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), limitDepth, true, false);
    return value;
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

NativeResult<std::string> encodeJSON(const Json& value) {
  // dump would write such a number as null without any error, so it has to be caught beforehand.
  if (const Json* bad = firstNonFinite(value)) {
    const double number = bad->get<double>();
    const char* name = std::isnan(number) ? "nan" : (number > 0 ? "inf" : "-inf");
    return std::unexpected(NativeError::platform(std::string("Unable to encode the number ") + name +
                                                 " in JSON: JSON cannot carry values that are not finite."));
  }
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    return fail(ErrorCode::internal, "encoded JSON is not UTF-8");
  }
}

Json toJson(const NativeError& error) {
  Json out = Json::object();
  out["code"] = std::string(rawValue(error.code));
  out["message"] = error.message;
  return out;
}

std::optional<NativeError> nativeErrorFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto code = value.find("code");
  const auto message = value.find("message");
  // The string checks come first because get_ref throws on another type.
  if (code == value.end() || message == value.end() || !code->is_string() || !message->is_string()) {
    return std::nullopt;
  }
  const auto parsed = errorCodeFromRawValue(code->get_ref<const std::string&>());
  if (!parsed) return std::nullopt;
  return NativeError(*parsed, message->get<std::string>());
}

}  // namespace kovane::native
