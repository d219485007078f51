/*
 * Reads JSON arguments into plain C++ types and words the rejection when a value does not fit.
 * Each reader tests the JSON type first and returns either the value or a reason; the three
 * integer readers share one range-checked template. Call::required and Call::optional pick the
 * reader by type and wrap its reason with the key and command name through invalid_args. Nothing
 * here keeps state between calls.
 */
#include "commands/command.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace kovane::commands {
namespace {

// Scalars are shown with their value, arrays and objects only by kind. A string goes through
// dump(), so it appears quoted and escaped.
std::string unexpected_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    case nlohmann::json::value_t::string: return fmt::format("string {}", value.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    // Reached by the two remaining kinds, binary and discarded values.
    default: return "value";
  }
}

template <class T>
std::expected<T, std::string> read_integer(const nlohmann::json& value, std::string_view expected) {
  // This test must come first, because is_number_integer is true for unsigned values as well. For
  // u32 the limit is 4294967295, so 4294967296 is refused. A float such as 5.0 passes neither test
  // and is reported as a wrong type.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", v, expected));
    }
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    // The upper bound is compared as unsigned because the maximum of u64 does not fit in int64.
    // The v > 0 guard keeps negatives out of that comparison: for i64, -1 would otherwise turn
    // into 18446744073709551615 and be refused.
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", v, expected));
    }
    return static_cast<T>(v);
  }
  return std::unexpected(invalid_type(value, expected));
}

}  // namespace

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected_of(value), expected);
}

Rejection Call::invalid_args(std::string_view key, std::string_view reason) const {
  // The message becomes a JSON string, unlike an AppError, which is sent in its object form.
  return Rejection::text(fmt::format("invalid args `{}` for command `{}`: {}", key, name_, reason));
}

std::string Call::missing_key_reason(std::string_view key) const {
  return fmt::format("command {} missing required key {}", name_, key);
}

AppStatus validate_identifier(std::string_view id) {
  bool ok = !id.empty() && id.size() <= 64;
  for (char c : id) {
    // The ranges are spelled out so that the locale has no say. Dots and slashes fail too: "a-1"
    // passes, "a/1" does not.
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    ok = ok && allowed;
  }
  if (!ok) return std::unexpected(AppError::invalid_request("Invalid identifier."));
  return {};
}

std::expected<std::string, std::string> ArgReader<std::string>::read(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, std::string> ArgReader<bool>::read(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<double, std::string> ArgReader<double>::read(const nlohmann::json& value) {
  // Accepts integers as well, so 3 reads as 3.0; the integer readers do not accept 3.0 in return.
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

std::expected<std::int64_t, std::string> ArgReader<std::int64_t>::read(const nlohmann::json& value) {
  return read_integer<std::int64_t>(value, "i64");
}

std::expected<std::uint32_t, std::string> ArgReader<std::uint32_t>::read(const nlohmann::json& value) {
  return read_integer<std::uint32_t>(value, "u32");
}

std::expected<std::uint64_t, std::string> ArgReader<std::uint64_t>::read(const nlohmann::json& value) {
  return read_integer<std::uint64_t>(value, "u64");
}

}  // namespace kovane::commands
