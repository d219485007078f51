#pragma once

// Small UTF-8 text helpers for the settings and style presets: characters are Unicode scalar
// values; white space is Unicode's White_Space property.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kovane::settings {

bool is_valid_utf8(std::string_view text);
// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
// Lower-cases A to Z only; every other byte is kept.
std::string ascii_lower(std::string_view text);
// Removes Unicode white space from both ends.
std::string trim(std::string_view text);
// The number of characters of valid UTF-8 text.
std::size_t char_count(std::string_view text);
// The first `count` characters of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);
// The code points of valid UTF-8 text, one at a time; nullopt at the end.
std::optional<char32_t> next_char(std::string_view text, std::size_t& offset);

}  // namespace kovane::settings
