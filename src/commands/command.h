#pragma once

// What every command body sees: the invocation's name, its shared state and a typed reader of
// its JSON arguments that produces the command layer's exact rejection texts.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::commands {

// The value a failed invocation is rejected with, as JSON text: an AppError's object form, or a
// JSON string for the command layer's own checks.
struct Rejection {
  std::string json_text;

  Rejection(const AppError& error) : json_text(into_invoke_error(error)) {}  // NOLINT: implicit by design
  static Rejection text(std::string_view message) { return Rejection(nlohmann::json(message).dump()); }

 private:
  explicit Rejection(std::string json) : json_text(std::move(json)) {}
};

using CommandResult = std::expected<nlohmann::json, Rejection>;

// Describes a JSON value that does not have the expected type, in the reader's words:
// "invalid type: string \"x\", expected u32".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// Reads one argument as T. Specialise for records; the default handles the plain types and
// anything with an nlohmann from_json (whose exception text becomes the reason).
template <class T>
struct ArgReader {
  static std::expected<T, std::string> read(const nlohmann::json& value);
};

class Call {
 public:
  Call(std::string name, nlohmann::json args, CoreRef core, std::string args_text = {})
      : name_(std::move(name)), args_(std::move(args)), core_(std::move(core)), args_text_(std::move(args_text)) {}

  const std::string& name() const { return name_; }
  const CoreRef& core() const { return core_; }
  Core& state() const { return *core_; }
  const nlohmann::json& args() const { return args_; }
  // The arguments as the page sent them (empty when the call was built from a value): the one
  // form that still shows a key written twice.
  const std::string& args_text() const { return args_text_; }

  // A required key: missing -> "command {} missing required key {}"; wrong type -> reader text.
  template <class T>
  std::expected<T, Rejection> required(std::string_view key) const {
    auto found = args_.find(key);
    if (found == args_.end()) return std::unexpected(invalid_args(key, missing_key_reason(key)));
    auto value = ArgReader<T>::read(*found);
    if (!value) return std::unexpected(invalid_args(key, value.error()));
    return std::move(*value);
  }

  // An optional key: missing or null gives nullopt.
  template <class T>
  std::expected<std::optional<T>, Rejection> optional(std::string_view key) const {
    auto found = args_.find(key);
    if (found == args_.end() || found->is_null()) return std::optional<T>{};
    auto value = ArgReader<T>::read(*found);
    if (!value) return std::unexpected(invalid_args(key, value.error()));
    return std::optional<T>(std::move(*value));
  }

  Rejection invalid_args(std::string_view key, std::string_view reason) const;
  std::string missing_key_reason(std::string_view key) const;

 private:
  std::string name_;
  nlohmann::json args_;
  CoreRef core_;
  std::string args_text_;
};

using Handler = runtime::Task<CommandResult> (*)(Call&);

struct CommandEntry {
  std::string_view name;
  Handler handler;
};

// Identifiers from the page: 1 to 64 ASCII letters, digits and hyphens, else InvalidRequest
// "Invalid identifier.".
AppStatus validate_identifier(std::string_view id);

template <>
struct ArgReader<std::string> {
  static std::expected<std::string, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<bool> {
  static std::expected<bool, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<double> {
  static std::expected<double, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<std::int64_t> {
  static std::expected<std::int64_t, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<std::uint32_t> {
  static std::expected<std::uint32_t, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<std::uint64_t> {
  static std::expected<std::uint64_t, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgReader<nlohmann::json> {
  static std::expected<nlohmann::json, std::string> read(const nlohmann::json& value) { return value; }
};

// A JSON array, each element read as T; the first element that does not read is the reason.
template <class T>
struct ArgReader<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> read(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> items;
    items.reserve(value.size());
    for (const auto& element : value) {
      auto item = ArgReader<T>::read(element);
      if (!item) return std::unexpected(item.error());
      items.push_back(std::move(*item));
    }
    return items;
  }
};

template <class T>
std::expected<T, std::string> ArgReader<T>::read(const nlohmann::json& value) {
  try {
    return value.get<T>();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace kovane::commands
