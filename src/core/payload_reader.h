#pragma once

// Reads the members of one event payload: the payload must be a JSON object; members it does
// not ask for are skipped; integers must be non-negative whole numbers, floating-point members
// take any number, texts only strings. The first failure is kept and described.

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/command.h"

namespace kovane {

class PayloadReader {
 public:
  explicit PayloadReader(const nlohmann::json& data) : data_(data) {
    if (!data.is_object()) fault_ = commands::invalid_type(data, "a map");
  }

  // A member that must be present; T{} after a failure (check ok() at the end).
  template <class T>
  T required(std::string_view key) {
    if (fault_) return T{};
    const auto found = data_.find(key);
    if (found == data_.end()) {
      fault_ = fmt::format("missing field `{}`", key);
      return T{};
    }
    return read<T>(key, *found).value_or(T{});
  }

  // A member that may be missing or null.
  template <class T>
  std::optional<T> optional(std::string_view key) {
    if (fault_) return std::nullopt;
    const auto found = data_.find(key);
    if (found == data_.end() || found->is_null()) return std::nullopt;
    return read<T>(key, *found);
  }

  // A member that may be missing (then `fallback`) but not null.
  template <class T>
  T or_default(std::string_view key, T fallback) {
    if (fault_) return fallback;
    const auto found = data_.find(key);
    if (found == data_.end()) return fallback;
    return read<T>(key, *found).value_or(std::move(fallback));
  }

  bool ok() const { return !fault_; }
  const std::string& fault() const { return *fault_; }

 private:
  template <class T>
  std::optional<T> read(std::string_view key, const nlohmann::json& value) {
    auto result = commands::ArgReader<T>::read(value);
    if (!result) {
      fault_ = fmt::format("{} for field `{}`", result.error(), key);
      return std::nullopt;
    }
    return std::move(*result);
  }

  const nlohmann::json& data_;
  std::optional<std::string> fault_;
};

}  // namespace kovane
