/*
 * Turns bytes into base64 text and back, three bytes to four characters at a time through a 24-bit
 * group. The decoder's table is built at compile time from the alphabet the encoder uses, so the
 * two directions cannot disagree. Decoding stops at the first fault and hands back no partial
 * output.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace kovane {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet, indexed by the unsigned character: 'A' gives 0, '/' gives 63, and
// whatever is not in the alphabet, '=' included, keeps -1.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr auto kValues = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes may be left. "M" (0x4D) makes n = 0x4D0000, whose first two digits are 19 and
  // 16, so the result is "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be padded; an '=' in any other place is looked up as a digit, gives
    // -1 and is refused.
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::int8_t value = 0;
      if (k < digits) {
        value = kValues[static_cast<unsigned char>(text[i + k])];
        if (value < 0) return std::nullopt;
      }
      // Padding places shift in zeros, so n holds a full 24 bits whatever the number of digits.
      n = (n << 6) | static_cast<std::uint32_t>(value);
    }
    // The bits no output byte uses must be zero (one encoding for every byte string).
    if (digits == 3 && (n & 0xFF) != 0) return std::nullopt;
    // "TR==" gives n = 0x4D1000: the same byte as "TQ==" but with a stray low bit, so it is
    // refused.
    if (digits == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    out += static_cast<char>((n >> 16) & 0xFF);
    if (digits >= 3) out += static_cast<char>((n >> 8) & 0xFF);
    if (digits == 4) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

}  // namespace kovane
