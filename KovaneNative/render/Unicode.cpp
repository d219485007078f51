/*
 * Decodes UTF-8 one code point at a time and builds the whitespace operations on that.
 * trimWhiteSpace and splitAtWhiteSpace walk the text with nextCodePoint, so a multi-byte space is
 * recognised whole, and they return views into the caller's text, which must outlive them.
 * collapseWhiteSpace copies the split words into a string of its own.
 */
#include "render/Unicode.h"

namespace kovane::native::render {

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Requires at < text.size(), as the lead byte is read unchecked. Every path moves `at` forward,
// which is what ends the callers' loops. For the bytes C3 A9 the lead leaves 3, and (3 << 6) |
// 0x29 gives U+00E9.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xe0) == 0xc0) {
    extra = 1;
    c = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    extra = 2;
    c = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    ++at;
    return 0xfffd;
  }
  // A sequence cut short by the end of the text consumes its lead byte only, so decoding resumes
  // at the very next byte.
  if (at + static_cast<std::size_t>(extra) >= text.size()) {
    ++at;
    return 0xfffd;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char b = byte(at + static_cast<std::size_t>(i));
    if ((b & 0xc0) != 0x80) {
      ++at;
      return 0xfffd;
    }
    c = (c << 6) | (b & 0x3f);
  }
  at += static_cast<std::size_t>(extra) + 1;
  return c;
}

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  // text.size() means nothing kept yet; no code point starts there, so it can't be mistaken for a
  // position.
  std::size_t firstKept = text.size();
  std::size_t endKept = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const char32_t c = nextCodePoint(text, next);
    if (!isWhiteSpace(c)) {
      if (firstKept == text.size()) firstKept = begin;
      endKept = next;
    }
    begin = next;
  }
  if (firstKept == text.size()) return {};
  return text.substr(firstKept, endKept - firstKept);
}

std::vector<std::string_view> splitAtWhiteSpace(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  std::size_t runStart = std::string_view::npos;
  while (at < text.size()) {
    std::size_t next = at;
    const char32_t c = nextCodePoint(text, next);
    if (isWhiteSpace(c)) {
      if (runStart != std::string_view::npos) out.push_back(text.substr(runStart, at - runStart));
      runStart = std::string_view::npos;
    } else if (runStart == std::string_view::npos) {
      runStart = at;
    }
    at = next;
  }
  // A word that runs to the end has no whitespace after it to close it.
  if (runStart != std::string_view::npos) out.push_back(text.substr(runStart));
  return out;
}

std::string collapseWhiteSpace(std::string_view text) {
  std::string out;
  for (auto word : splitAtWhiteSpace(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::size_t graphemeCount(std::string_view text) {
  return graphemes(text).size();
}

}  // namespace kovane::native::render
