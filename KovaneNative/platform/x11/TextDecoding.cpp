#include "platform/x11/TextDecoding.h"

#include <cstdint>

namespace kovane::native::x11 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void appendCodePoint(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at `at`, or 0 (overlong forms, surrogates and code
// points past U+10FFFF are not valid).
std::size_t sequenceAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  return length;
}

void appendUtf8(std::string& out, std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t length = sequenceAt(s, at);
    if (length == 0) {
      out += kReplacement;
      ++at;
    } else {
      out.append(s.substr(at, length));
      at += length;
    }
  }
}

void appendLatin1(std::string& out, std::string_view s) {
  for (const char ch : s) appendCodePoint(out, static_cast<std::uint8_t>(ch));
}

// ISO 2022 as X's COMPOUND_TEXT uses it: ASCII in GL and Latin-1 in GR at the start; "ESC ( B"
// and "ESC - A" bring them back, "ESC % G" ... "ESC % @" encloses UTF-8; any other designation
// brings a character set whose bytes are not read here.
std::string compoundText(std::string_view s) {
  std::string out;
  bool glAscii = true;
  bool grLatin1 = true;
  for (std::size_t at = 0; at < s.size();) {
    const auto c = static_cast<std::uint8_t>(s[at]);
    if (c == 0x1B) {
      const std::string_view rest = s.substr(at);
      if (rest.starts_with("\x1B%G")) {
        const auto end = s.find("\x1B%@", at + 3);
        appendUtf8(out, s.substr(at + 3, end == std::string_view::npos ? std::string_view::npos : end - at - 3));
        at = end == std::string_view::npos ? s.size() : end + 3;
        continue;
      }
      if (rest.starts_with("\x1B(B")) {
        glAscii = true;
        at += 3;
        continue;
      }
      if (rest.starts_with("\x1B-A")) {
        grLatin1 = true;
        at += 3;
        continue;
      }
      // Another designation: its intermediate bytes, then its final byte (0x30 to 0x7E).
      std::size_t end = at + 1;
      while (end < s.size() && static_cast<std::uint8_t>(s[end]) >= 0x20 && static_cast<std::uint8_t>(s[end]) <= 0x2F) {
        ++end;
      }
      // The last intermediate byte says where the set goes: "(" into GL, ")" or "-" into GR.
      const bool intoGl = end > at + 1 && s[end - 1] == '(';
      if (intoGl) {
        glAscii = false;
      } else {
        grLatin1 = false;
      }
      at = std::min(end + 1, s.size());
      continue;
    }
    if (c == 0x9B) {  // a control sequence (direction changes): nothing to show
      ++at;
      while (at < s.size() && (static_cast<std::uint8_t>(s[at]) < 0x40 || static_cast<std::uint8_t>(s[at]) > 0x7E))
        ++at;
      ++at;
      continue;
    }
    const bool high = c >= 0x80;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      if (c == '\n' || c == '\t') out += static_cast<char>(c);
    } else if ((high && grLatin1) || (!high && glAscii)) {
      appendCodePoint(out, c);
    } else {
      // A byte of a character set not read here; a run of them is one character at most.
      if (!out.ends_with(kReplacement)) out += kReplacement;
    }
    ++at;
  }
  return out;
}

}  // namespace

std::string decodeText(std::string_view bytes, TextType type) {
  std::string out;
  switch (type) {
    case TextType::latin1: appendLatin1(out, bytes); break;
    case TextType::utf8: appendUtf8(out, bytes); break;
    case TextType::compoundText: out = compoundText(bytes); break;
  }
  return out;
}

}  // namespace kovane::native::x11
