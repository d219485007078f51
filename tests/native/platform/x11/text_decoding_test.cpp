// Window texts in X's three text types, read as UTF-8.
#include <gtest/gtest.h>

#include "platform/x11/TextDecoding.h"

namespace kovane::native::x11 {
namespace {

TEST(TextDecoding, EveryTypeBecomesValidUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    TextType type;
    std::string text;
  };
  // Broken UTF-8 costs one U+FFFD per byte here: the cut sequence E2 98 gives two, the surrogate
  // ED A0 80 three. A compound segment in another character set gives a single U+FFFD for all four
  // of its bytes, and the escape after it returns to Latin-1, so E9 reads as é. The literal after
  // \xFF is split because the hex escape would otherwise swallow the b.
  const Case cases[] = {
      {"Latin-1", "caf\xE9 \xBD", TextType::latin1, "caf\u00e9 \u00bd"},
      {"UTF-8 as it is", "caf\u00e9 \u2603", TextType::utf8, "caf\u00e9 \u2603"},
      {"a broken byte",
       "a\xFF"
       "b",
       TextType::utf8, "a\uFFFDb"},
      {"a cut sequence", "a\xE2\x98", TextType::utf8, "a\uFFFD\uFFFD"},
      {"an overlong form", "\xC0\xAF", TextType::utf8, "\uFFFD\uFFFD"},
      {"a surrogate", "\xED\xA0\x80", TextType::utf8, "\uFFFD\uFFFD\uFFFD"},
      {"compound: ASCII and Latin-1", "caf\xE9", TextType::compoundText, "caf\u00e9"},
      {"compound: a UTF-8 segment", "a\x1B%G\xE2\x98\x83\x1B%@b", TextType::compoundText, "a\u2603b"},
      {"compound: another character set", "a\x1B$)B\xB0\xA1\xB0\xA2\x1B-Ab\xE9", TextType::compoundText,
       "a\uFFFDb\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeText(c.bytes, c.type), c.text);
  }
}

}  // namespace
}  // namespace kovane::native::x11
