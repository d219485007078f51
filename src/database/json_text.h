#pragma once

// JSON text written as it goes, for the rows of a large library: no tree is built first and the
// keys keep the order they are written in. Keys are the program's own names, written as literal
// pieces with their punctuation ("{\"id\":", ",\"title\":"), so they need no escaping.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kovane::database {

// Writes into room reserved beforehand (see append_json); no piece checks the room itself.
class JsonCursor {
 public:
  explicit JsonCursor(char* at) : at_(at) {}

  template <std::size_t N>
  void literal(const char (&text)[N]) {
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
  }
  // The value quoted, with what JSON requires escaped; it must be valid UTF-8.
  void text(std::string_view value);
  void optional_text(const std::optional<std::string_view>& value);
  // Shortest text that reads back the same, ".0" on whole numbers; null when not finite.
  void number(double value);
  void integer(std::uint64_t value);
  void boolean(bool value);
  // `json_text` must be one complete JSON value.
  void raw(std::string_view json_text);

  char* position() const { return at_; }

 private:
  char* at_;
};

// The most bytes each piece can take.
constexpr std::size_t text_room(std::size_t bytes) {
  return 2 + 6 * bytes;
}
inline constexpr std::size_t kNumberRoom = 32;
inline constexpr std::size_t kBooleanRoom = 5;
inline constexpr std::size_t kNullRoom = 4;
constexpr std::size_t optional_text_room(const std::optional<std::string_view>& value) {
  return value ? text_room(value->size()) : kNullRoom;
}

// Appends what `write` puts through the cursor; it must stay within `room` bytes.
template <class Write>
void append_json(std::string& out, std::size_t room, Write&& write) {
  const std::size_t kept = out.size();
  out.resize_and_overwrite(kept + room, [&](char* data, std::size_t) {
    JsonCursor cursor(data + kept);
    write(cursor);
    return static_cast<std::size_t>(cursor.position() - data);
  });
}

}  // namespace kovane::database
