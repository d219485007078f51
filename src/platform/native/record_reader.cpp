/*
 * Checks JSON values against the host's field types and words the fault when one does not fit.
 * RecordFields calls a read_field overload for a key it has found; the overload either fills the
 * output and returns none, or returns a text built with describe and leaves the output alone. The
 * integer overloads share one range check. fields_in_order runs earlier, turning an array reply
 * into the object that RecordFields needs.
 */
#include "platform/native/record_reader.h"

#include <limits>

namespace kovane::native {
namespace {

// nlohmann::json stores integers as signed or unsigned, so both are handled. is_number_integer is
// true for either kind, which is why the unsigned test comes first. For u32, 4294967295 passes and
// 4294967296 is an invalid value.
template <class Int>
Fault read_integer(const nlohmann::json& value, Int& out, std::string_view expected) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return "invalid value: " + describe(value) + ", expected " + std::string(expected);
    }
    out = static_cast<Int>(n);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // The upper bound is compared as unsigned because the u64 maximum does not fit in int64_t. The
    // n > 0 guard keeps a negative n from wrapping to a huge unsigned number, which would refuse a
    // valid i32 of -5.
    if (n < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))) {
      return "invalid value: " + describe(value) + ", expected " + std::string(expected);
    }
    out = static_cast<Int>(n);
    return std::nullopt;
  }
  // Floating-point numbers end here even when whole: 3.0 is an invalid type, not 3.
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

Fault read_field(const nlohmann::json& value, std::string& out) {
  if (!value.is_string()) return "invalid type: " + describe(value) + ", expected a string";
  out = value.get<std::string>();
  return std::nullopt;
}

Fault read_field(const nlohmann::json& value, bool& out) {
  if (!value.is_boolean()) return "invalid type: " + describe(value) + ", expected a boolean";
  out = value.get<bool>();
  return std::nullopt;
}

// Integers are accepted too, so a duration sent as 12 reads as 12.0.
Fault read_field(const nlohmann::json& value, double& out) {
  if (!value.is_number()) return "invalid type: " + describe(value) + ", expected f64";
  out = value.get<double>();
  return std::nullopt;
}

Fault read_field(const nlohmann::json& value, std::uint32_t& out) {
  return read_integer(value, out, "u32");
}
Fault read_field(const nlohmann::json& value, std::int32_t& out) {
  return read_integer(value, out, "i32");
}
Fault read_field(const nlohmann::json& value, std::uint64_t& out) {
  return read_integer(value, out, "u64");
}

std::optional<nlohmann::json> fields_in_order(const nlohmann::json& value,
                                              std::initializer_list<std::string_view> keys) {
  // The size limit also keeps the key iterator below from running past the list.
  if (!value.is_array() || value.size() > keys.size()) return std::nullopt;
  nlohmann::json object = nlohmann::json::object();
  auto key = keys.begin();
  // Pairs elements with keys by position; an empty array gives an empty object.
  for (const auto& element : value) object[std::string(*key++)] = element;
  return object;
}

}  // namespace kovane::native
