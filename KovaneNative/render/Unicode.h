#pragma once

// The few Unicode text rules the renderer needs: the White_Space set (which is also the set of
// whitespace and line breaks that trimming removes), trimming, splitting at whitespace runs and
// user-perceived characters (extended grapheme clusters).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::native::render {

bool isWhiteSpace(char32_t c);
// The next code point of UTF-8 text at `at`, advancing it; a malformed byte reads as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

std::string_view trimWhiteSpace(std::string_view text);
// The non-empty runs between whitespace.
std::vector<std::string_view> splitAtWhiteSpace(std::string_view text);
// The runs joined by single spaces.
std::string collapseWhiteSpace(std::string_view text);

// The text cut into its user-perceived characters, in order.
std::vector<std::string_view> graphemes(std::string_view text);
std::size_t graphemeCount(std::string_view text);

}  // namespace kovane::native::render
