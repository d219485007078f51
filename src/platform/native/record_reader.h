#pragma once

// Reading a native result into a host record: keys by exact name, unknown keys skipped, integers
// only as integer numbers within their range, any number for floating-point fields, null only
// where a field may hold nothing. The first fault ends the reading with its description.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kovane::native {

using Fault = std::optional<std::string>;

// Record readers elsewhere in this namespace overload read_field for their own types.

// "string \"x\"", "integer `-1`", "null", ... as a fault description names a value.
std::string describe(const nlohmann::json& value);

Fault read_field(const nlohmann::json& value, std::string& out);
Fault read_field(const nlohmann::json& value, bool& out);
Fault read_field(const nlohmann::json& value, double& out);
Fault read_field(const nlohmann::json& value, std::uint32_t& out);
Fault read_field(const nlohmann::json& value, std::int32_t& out);
Fault read_field(const nlohmann::json& value, std::uint64_t& out);

template <class T>
Fault read_field(const nlohmann::json& value, std::vector<T>& out) {
  if (!value.is_array()) return "invalid type: " + describe(value) + ", expected a sequence";
  out.clear();
  for (const auto& element : value) {
    T item{};
    if (auto fault = read_field(element, item)) return fault;
    out.push_back(std::move(item));
  }
  return std::nullopt;
}

// A record may also arrive as an array of its fields in declaration order: such an array becomes
// the object with those keys (a shorter array then misses the rest). For any other value, a
// longer array included (no record reads it), none: the value is read as it is.
std::optional<nlohmann::json> fields_in_order(const nlohmann::json& value,
                                              std::initializer_list<std::string_view> keys);

// One object being read into a record.
class RecordFields {
 public:
  RecordFields(const nlohmann::json& value, std::string_view record) : value_(value) {
    if (!value.is_object()) fault_ = "invalid type: " + describe(value) + ", expected struct " + std::string(record);
  }

  // Missing is a fault.
  template <class T>
  RecordFields& required(std::string_view key, T& out) {
    if (fault_) return *this;
    auto found = value_.find(key);
    if (found == value_.end()) {
      fault_ = "missing field `" + std::string(key) + "`";
    } else if (auto fault = read_field(*found, out)) {
      fault_ = *fault + " at `" + std::string(key) + "`";
    }
    return *this;
  }

  // Missing keeps `out` as it is (its default); null is a fault.
  template <class T>
  RecordFields& defaulted(std::string_view key, T& out) {
    if (fault_) return *this;
    auto found = value_.find(key);
    if (found == value_.end()) return *this;
    if (auto fault = read_field(*found, out)) fault_ = *fault + " at `" + std::string(key) + "`";
    return *this;
  }

  // Missing or null gives none.
  template <class T>
  RecordFields& optional(std::string_view key, std::optional<T>& out) {
    if (fault_) return *this;
    auto found = value_.find(key);
    if (found == value_.end() || found->is_null()) {
      out.reset();
      return *this;
    }
    T value{};
    if (auto fault = read_field(*found, value)) {
      fault_ = *fault + " at `" + std::string(key) + "`";
    } else {
      out = std::move(value);
    }
    return *this;
  }

  Fault fault() const { return fault_; }

  template <class T>
  std::expected<T, std::string> finish(T record) const {
    if (fault_) return std::unexpected(*fault_);
    return record;
  }

 private:
  const nlohmann::json& value_;
  Fault fault_;
};

}  // namespace kovane::native
