#include "core/unicode_text.h"

#include <string>

#include <gtest/gtest.h>

namespace kovane::text {
namespace {

// The copying and the in-place forms agree; the in-place one rewrites the text inside its own
// buffer, so multi-byte characters and white space around them are where it could go wrong.
TEST(UnicodeText, CollapsesWhiteSpaceInPlaceAsACopyWould) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"already collapsed", "one two", "one two"},
      {"trimmed and runs joined", "  one \n\t two  ", "one two"},
      {"only white space", " \t\n ", ""},
      {"empty", "", ""},
      {"multi-byte white space", "\u3000one\u00a0\u2003two\u2029", "one two"},
      {"multi-byte words moved back", "  \u00e9t\u00e9   \U0001F600  \u4e2d\u6587 ",
       "\u00e9t\u00e9 \U0001F600 \u4e2d\u6587"},
      {"invalid bytes replaced", "  a \xff  b\xc3", "a \uFFFD b\uFFFD"},
      {"an invalid byte that grows", "\xff\xfe\xfd", "\uFFFD\uFFFD\uFFFD"},
      {"invalid after white space", "a \xff", "a \uFFFD"},
      {"invalid right after a word", "\u00e9\xff  ", "\u00e9\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collapse_white_space(c.text), c.expected);
    std::string text = c.text;
    collapse_white_space_in_place(text);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
}  // namespace kovane::text
