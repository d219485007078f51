#pragma once

// Character-level helpers for user text: UTF-8 decoding, the Unicode White_Space property and
// cuts that never split a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace kovane::text {

// Decodes UTF-8; every invalid sequence becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string encode_utf8(std::u32string_view chars);
bool is_valid_utf8(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t c);
// Empty, or white space only.
bool is_blank(std::string_view utf8);

std::u32string trim_white_space(std::u32string_view chars);
// `utf8` without white space at either end; invalid sequences become U+FFFD.
std::string trim_white_space(std::string_view utf8);
// The number of characters (Unicode scalar values) of `utf8`.
std::size_t char_count(std::string_view utf8);

// The words of `utf8` (the maximal runs of characters that are not white space) joined with one
// space: the text trimmed, every run of white space inside it turned into one space.
std::string collapse_white_space(std::string_view utf8);
// The same in the string's own buffer, so thousands of caption texts need no new allocations.
void collapse_white_space_in_place(std::string& utf8);

// The longest prefix of `utf8` of at most `max_bytes` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes);

}  // namespace kovane::text
