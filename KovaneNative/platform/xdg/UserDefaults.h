#pragma once

// A suite of user defaults: one small JSON object in a file under the config folder
// ($XDG_CONFIG_HOME/<identifier>/<suite>.json). Safe to use from any thread; every read goes to the
// file, so two instances on the same suite always agree.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kovane::native::xdg {

class UserDefaults {
 public:
  explicit UserDefaults(std::filesystem::path file);

  // The suite named `suite` of this program's config folder.
  static UserDefaults suite(std::string_view suite);

  // False when the key is absent, not a Boolean, or the file cannot be read.
  bool boolValue(std::string_view key) const;
  // Rewrites the file under a temporary name and renames it into place; the error text says why not.
  std::expected<void, std::string> setBool(std::string_view key, bool value);

  // None when the key is absent or holds another type (any number reads as a double).
  std::optional<double> doubleValue(std::string_view key) const;
  std::optional<std::int64_t> integerValue(std::string_view key) const;
  std::optional<std::string> stringValue(std::string_view key) const;
  std::expected<void, std::string> setDouble(std::string_view key, double value);
  std::expected<void, std::string> setInteger(std::string_view key, std::int64_t value);
  std::expected<void, std::string> setString(std::string_view key, std::string_view value);
  std::expected<void, std::string> remove(std::initializer_list<std::string_view> keys);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
std::filesystem::path configHome();

// Writes `text` under a temporary name beside `file` and renames it into place, so a reader sees
// the old contents or the new, never a part. The error text says what went wrong.
std::expected<void, std::string> replaceFile(const std::filesystem::path& file, std::string_view text);

}  // namespace kovane::native::xdg
