#include "database/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace kovane::database {

void JsonTextWriter::begin() {
  out_ += '{';
  first_ = true;
}

void JsonTextWriter::end() {
  out_ += '}';
}

void JsonTextWriter::text(std::string_view key, std::string_view value) {
  name(key);
  quote(value);
}

void JsonTextWriter::optional_text(std::string_view key, const std::optional<std::string>& value) {
  if (value) {
    text(key, *value);
  } else {
    raw(key, "null");
  }
}

void JsonTextWriter::number(std::string_view key, double value) {
  name(key);
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  // ".0" on whole numbers, as the tree writer does.
  const auto start = out_.size();
  fmt::format_to(std::back_inserter(out_), "{}", value);
  if (out_.find_first_of(".eEn", start) == std::string::npos) out_ += ".0";
}

void JsonTextWriter::integer(std::string_view key, std::uint64_t value) {
  name(key);
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void JsonTextWriter::boolean(std::string_view key, bool value) {
  raw(key, value ? "true" : "false");
}

void JsonTextWriter::raw(std::string_view key, std::string_view json_text) {
  name(key);
  out_ += json_text;
}

void JsonTextWriter::name(std::string_view key) {
  // One append a key: a list of ten thousand rows writes some three hundred thousand of them.
  char buffer[64];
  if (key.size() + 4 > sizeof buffer) {
    if (!first_) out_ += ',';
    out_.append("\"").append(key).append("\":");
  } else {
    std::size_t n = 0;
    if (!first_) buffer[n++] = ',';
    buffer[n++] = '"';
    std::memcpy(buffer + n, key.data(), key.size());
    n += key.size();
    buffer[n++] = '"';
    buffer[n++] = ':';
    out_.append(buffer, n);
  }
  first_ = false;
}

// Every stored text was checked as UTF-8 when its row was read; what JSON requires is escaped, the
// rest is copied as it stands.
void JsonTextWriter::quote(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  const auto needs_escape = [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; };
  for (auto it = value.begin(); it != value.end();) {
    // Copy the run of characters that stand as they are in one go.
    const auto plain_end = std::find_if(it, value.end(), needs_escape);
    out_.append(it, plain_end);
    if (plain_end == value.end()) break;
    const char c = *plain_end;
    it = plain_end + 1;
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += kHex[byte >> 4];
        out_ += kHex[byte & 0xF];
    }
  }
  out_ += '"';
}

}  // namespace kovane::database
