#include "database/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace kovane::database {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of eight bytes is below 0x20, a quote or a backslash (bytes of 0x80 and above are
// never flagged).
bool any_to_escape(std::uint64_t bytes) {
  const auto zero_in = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  const std::uint64_t below_space = (bytes - kOnes * 0x20) & ~bytes & kHighs;
  return (below_space | zero_in(bytes ^ (kOnes * '"')) | zero_in(bytes ^ (kOnes * '\\'))) != 0;
}

}  // namespace

// Every stored text was checked as UTF-8 when its row was read; what JSON requires is escaped, the
// rest is copied as it stands, eight bytes at a time where none needs escaping.
void JsonCursor::text(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  *at_++ = '"';
  const char* from = value.data();
  const char* const end = from + value.size();
  while (from < end) {
    if (end - from >= 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, from, sizeof bytes);
      if (!any_to_escape(bytes)) {
        std::memcpy(at_, from, sizeof bytes);
        at_ += sizeof bytes;
        from += sizeof bytes;
        continue;
      }
    }
    const char c = *from++;
    const auto byte = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && byte >= 0x20) {
      *at_++ = c;
      continue;
    }
    *at_++ = '\\';
    switch (c) {
      case '"': *at_++ = '"'; break;
      case '\\': *at_++ = '\\'; break;
      case '\b': *at_++ = 'b'; break;
      case '\f': *at_++ = 'f'; break;
      case '\n': *at_++ = 'n'; break;
      case '\r': *at_++ = 'r'; break;
      case '\t': *at_++ = 't'; break;
      default:
        literal("u00");
        *at_++ = kHex[byte >> 4];
        *at_++ = kHex[byte & 0xF];
    }
  }
  *at_++ = '"';
}

void JsonCursor::optional_text(const std::optional<std::string_view>& value) {
  if (value) {
    text(*value);
  } else {
    literal("null");
  }
}

void JsonCursor::number(double value) {
  if (!std::isfinite(value)) {
    literal("null");
    return;
  }
  // ".0" on whole numbers, as the tree writer does.
  char* const start = at_;
  at_ = fmt::format_to(at_, "{}", value);
  if (std::find_if(start, at_, [](char c) { return c == '.' || c == 'e' || c == 'E' || c == 'n'; }) == at_) {
    literal(".0");
  }
}

void JsonCursor::integer(std::uint64_t value) {
  at_ = std::to_chars(at_, at_ + 20, value).ptr;
}

void JsonCursor::boolean(bool value) {
  if (value) {
    literal("true");
  } else {
    literal("false");
  }
}

void JsonCursor::raw(std::string_view json_text) {
  std::memcpy(at_, json_text.data(), json_text.size());
  at_ += json_text.size();
}

}  // namespace kovane::database
