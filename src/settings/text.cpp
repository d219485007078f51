/*
 * Checks, repairs and cuts UTF-8 text without any locale. sequence_length decides what counts as
 * one valid sequence; the validity check, the repair and next_char rest on it, and next_char in
 * turn drives trimming, counting and cutting. Offsets are in bytes and move by whole sequences in
 * valid text.
 */
#include "settings/text.h"

namespace kovane::settings {
namespace {

// Length of the valid UTF-8 sequence at `offset`, or 0 when the bytes there are not one.
std::size_t sequence_length(std::string_view s, std::size_t offset) {
  // b(0) is read unchecked, so offset must lie inside the text; the callers test that first. Later
  // bytes go through cont, which checks the bound before it reads.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[offset + i]); };
  const std::size_t left = s.size() - offset;
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  const auto cont = [&](std::size_t i) { return i < left && (b(i) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    // F4 90 and above would pass U+10FFFF, the last code point.
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto n = sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto n = sequence_length(bytes, i);
    if (n == 0) {
      // One replacement for each bad byte, not for each bad run: a text ending in E2 82 gets two.
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<char32_t> next_char(std::string_view text, std::size_t& offset) {
  if (offset >= text.size()) return std::nullopt;
  const auto n = sequence_length(text, offset);
  const auto lead = static_cast<unsigned char>(text[offset]);
  // A byte that starts no valid sequence is returned as its own value, so the offset still
  // advances and loops end.
  if (n <= 1) {
    ++offset;
    return static_cast<char32_t>(lead);
  }
  // The mask keeps the lead byte's payload: for E2 82 AC, n is 3, the mask 0x0F, and the result
  // 0x20AC.
  char32_t c = lead & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
  offset += n;
  return c;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Leading.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    auto c = next_char(text, next);
    if (!c || !is_white_space(*c)) break;
    at = next;
    begin = at;
  }
  // Trailing: walk forward remembering the end of the last non-space character.
  std::size_t last_end = begin;
  // For text that is all white space, begin is already at the end, so the loop does not run and
  // the result is empty.
  for (std::size_t at = begin; at < text.size();) {
    auto c = next_char(text, at);
    if (c && !is_white_space(*c)) last_end = at;
  }
  end = last_end;
  return std::string(text.substr(begin, end - begin));
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; next_char(text, at);) ++count;
  return count;
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && next_char(text, at); ++i) {
  }
  return std::string(text.substr(0, at));
}

}  // namespace kovane::settings
