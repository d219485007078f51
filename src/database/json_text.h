#pragma once

// JSON text written as it goes, for the rows of a large library: no tree is built first and the
// keys keep the order they are written in. Keys are the program's own names and need no escaping.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovane::database {

class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out) : out_(out) {}

  void begin();
  void end();

  void text(std::string_view key, std::string_view value);
  void optional_text(std::string_view key, const std::optional<std::string>& value);
  // Shortest text that reads back the same, ".0" on whole numbers; null when not finite.
  void number(std::string_view key, double value);
  void integer(std::string_view key, std::uint64_t value);
  void boolean(std::string_view key, bool value);
  // `json_text` must be one complete JSON value.
  void raw(std::string_view key, std::string_view json_text);

 private:
  void name(std::string_view key);
  void quote(std::string_view value);

  std::string& out_;
  bool first_ = true;
};

}  // namespace kovane::database
