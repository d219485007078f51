#pragma once

// Window titles and classes as valid UTF-8, whatever property type the window wrote them in:
// STRING is ISO 8859-1 (the X standard says so), UTF8_STRING is UTF-8 (a broken sequence becomes
// U+FFFD), COMPOUND_TEXT is ISO 2022: its ASCII and Latin-1 parts and its UTF-8 segments are read,
// the bytes of any other character set become U+FFFD. Pure functions, any thread.

#include <string>
#include <string_view>

namespace kovane::native::x11 {

enum class TextType { latin1, utf8, compoundText };

std::string decodeText(std::string_view bytes, TextType type);

}  // namespace kovane::native::x11
