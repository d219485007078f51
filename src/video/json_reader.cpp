/*
 * Words the errors of a failed read and holds the readers for plain numbers, booleans and strings.
 * The record and list templates in the header call read_value for their members and pass the first
 * failure up unchanged, so a text built here is the message the caller gets. The builders return
 * std::unexpected, which converts to Status as well as to Read, so a reader can return one
 * directly.
 */
#include "video/json_reader.h"

#include <cmath>

#include <fmt/format.h>

#include "errors/app_error.h"

namespace kovane::video::reading {
namespace {

// Shortest text that reads back as the same number, always with a fraction or an exponent.
std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // A whole number that came out as "3" becomes "3.0", while "1.5" and "1e+30" stay as they are.
  // The finite test keeps "inf" and "nan" from gaining a fraction.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string expected_names(std::span<const std::string_view> names) {
  // Only a pair takes the "or" form; a single name still reads "one of `a`".
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string unexpected_text(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Signed and unsigned integers are fetched in their own types, so a value above the signed
    // 64-bit maximum is not printed as a negative number.
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case json::value_t::string: return "string " + debug_quote(value.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::unexpected<std::string> invalid_type(const json& found, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", unexpected_text(found), expected));
}

std::unexpected<std::string> invalid_value(std::string_view found, std::string_view expected) {
  return std::unexpected(fmt::format("invalid value: {}, expected {}", found, expected));
}

std::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected) {
  return std::unexpected(fmt::format("invalid length {}, expected {}", length, expected));
}

std::unexpected<std::string> too_long(Route route, std::size_t length, std::size_t members) {
  if (route == Route::Value) return invalid_length(length, "fewer elements in array");
  // With Route::Buffered, three values for a two-member record give "invalid length 3, expected 2
  // elements in sequence".
  return invalid_length(
      length, members == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", members));
}

std::unexpected<std::string> missing_field(std::string_view key) {
  return std::unexpected(fmt::format("missing field `{}`", key));
}

std::unexpected<std::string> unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return std::unexpected(fmt::format("unknown variant `{}`, expected {}", name, expected_names(names)));
}

Read<const json*> internal_tag(const json& v, std::string_view expecting) {
  if (v.is_object()) {
    auto found = v.find("kind");
    if (found == v.end()) return missing_field("kind");
    // The pointer refers into v, so v must outlive it and stay unchanged while it is used.
    return &*found;
  }
  if (v.is_array()) {
    if (v.empty()) return missing_field("kind");
    return &v.front();
  }
  return invalid_type(v, expecting);
}

Status read_value(const json& v, Route, double& out) {
  // Integers pass too, so 3 is read as 3.0. A mismatch returns before out is written.
  if (!v.is_number()) return invalid_type(v, "f64");
  out = v.get<double>();
  return {};
}

Status read_value(const json& v, Route, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return {};
}

Status read_value(const json& v, Route, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get_ref<const std::string&>();
  return {};
}

}  // namespace kovane::video::reading
