/*
 * Turns a Range header and a file size into the part to send. answer_range peels the header from
 * the outside in, first the unit, then the comma check, then the dash, while trim and number read
 * the pieces.
 */
#include "shell/byte_range.h"

#include <cctype>
#include <charconv>

namespace kovane::shell {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The text must be digits to its end: from_chars stops at the "x" of "12x" and the end check
// refuses it. Signs and values beyond 64 bits are refused too.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return WholeFile{};
  std::string_view spec = trim(*header);
  constexpr std::string_view kUnit = "bytes=";
  if (spec.size() < kUnit.size()) return WholeFile{};
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(spec[i])) != kUnit[i]) return WholeFile{};
  }
  spec = trim(spec.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return WholeFile{};
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const std::string_view first_text = trim(spec.substr(0, dash));
  const std::string_view last_text = trim(spec.substr(dash + 1));

  if (first_text.empty()) {
    // "bytes=-N": the last N bytes.
    auto suffix = number(last_text);
    if (!suffix) return WholeFile{};
    if (*suffix == 0 || size == 0) return Unsatisfiable{};
    // Of 1000 bytes, "bytes=-200" gives 800 to 999. A suffix of 5000 starts at 0, since the
    // subtraction would wrap.
    return ByteSpan{*suffix >= size ? 0 : size - *suffix, size - 1};
  }
  auto first = number(first_text);
  if (!first) return WholeFile{};
  // Of 1000 bytes, "bytes=900-5000" is cut to 900 to 999. Size 0 is handled apart because size - 1
  // would wrap; the check against size below then refuses it.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    auto given = number(last_text);
    if (!given || *given < *first) return WholeFile{};
    if (*given < last) last = *given;
  }
  if (*first >= size) return Unsatisfiable{};
  return ByteSpan{*first, last};
}

}  // namespace kovane::shell
