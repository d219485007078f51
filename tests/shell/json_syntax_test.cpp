/*
 * Holds is_json_text to the answers of nlohmann::json::accept, first over a table of chosen texts
 * and then over randomly damaged copies of one document. A table row states the expected answer,
 * and both the library and the check are compared with it, so a wrong row shows apart from a wrong
 * check. In the damage test the library alone decides what is right. The tests share no state.
 */
#include "shell/json_syntax.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kovane::shell {
namespace {

// The JSON library's strict reader is the reference: the check must agree with it on every text.
bool reference(std::string_view text) {
  // accept reports malformed text through its bool result instead of throwing, so the tests can
  // pass it broken input directly.
  return nlohmann::json::accept(text);
}

TEST(JsonSyntax, AgreesWithTheJsonLibraryOnEachKindOfText) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, since some rows hold NUL bytes:
    // std::string("[1,\0]", 5) keeps all five bytes, where a pointer would end after the third.
    std::string text;
    bool json;
  };
  // Numbers are judged by the double they become: 1e400 overflows and is refused, while 1e-400
  // merely shrinks to zero and passes. A NUL counts as the end of the text, so "[1] \0 x" is
  // complete before it, but in "[1,\0]" it leaves the array open.
  const Case cases[] = {
      {"an object of every kind of value", R"( {"a":[1,-0,0.5,-1.25e+3,2E-2,true,false,null,"x",{}],"b":{"c":[]}} )",
       true},
      {"a bare value", "42", true},
      {"a bare string", R"("text")", true},
      {"white space of every kind", " \t\r\n[ 1 , 2 ]\n", true},
      {"a byte order mark", "\xEF\xBB\xBF[1]", true},
      {"half a byte order mark", "\xEF\xBB[1]", false},
      {"empty", "", false},
      {"only space", "  ", false},
      {"two values", "1 2", false},
      {"a trailing comma", "[1,]", false},
      {"a missing colon", R"({"a" 1})", false},
      {"a name that is no string", "{a:1}", false},
      {"unclosed", R"({"a":[1)", false},
      {"closed by the wrong bracket", "[1}", false},
      {"a leading zero", "01", false},
      {"a bare minus", "-", false},
      {"a point without digits", "1.", false},
      {"an exponent without digits", "1e+", false},
      {"a plus sign", "+1", false},
      {"a number too large for a double", "1e400", false},
      {"a number too small for a double", "1e-400", true},
      {"an integer too large for 64 bits but finite", "123456789012345678901234567890", true},
      {"the largest unsigned integer", "18446744073709551615", true},
      {"an integer with 400 digits", std::string(400, '9'), false},
      {"a negative integer too large for 64 bits", "-9223372036854775809", true},
      {"all the escapes", R"("\" \\ \/ \b \f \n \r \t \u00e9 \u0000")", true},
      {"an unknown escape", R"("\x41")", false},
      {"a short unicode escape", R"("\u12")", false},
      {"a surrogate pair", R"("\ud83d\ude00")", true},
      {"a lone high surrogate", R"("\ud83d")", false},
      {"a high surrogate before a letter", R"("\ud83dx")", false},
      {"a lone low surrogate", R"("\ude00")", false},
      {"a control character in a string", "\"a\x01b\"", false},
      {"DEL in a string", "\"a\x7f\"", true},
      {"UTF-8 of two, three and four bytes", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", true},
      {"an overlong two-byte form", "\"\xC0\xAF\"", false},
      {"an overlong three-byte form", "\"\xE0\x80\xAF\"", false},
      {"an encoded surrogate", "\"\xED\xA0\x80\"", false},
      {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", false},
      {"a cut sequence", "\"\xE2\x82\"", false},
      {"a stray continuation byte", "\"\x80\"", false},
      {"a NUL inside the value", std::string("[1,\0]", 5), false},
      {"a NUL after the value, and anything after it", std::string("[1] \0 x", 7), true},
      {"a NUL ending a number", std::string("12\0x", 4), true},
      {"a misspelt literal", "[tru]", false},
      {"a literal run on", "truex", false},
      {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reference(c.text), c.json) << "the table is wrong";
    EXPECT_EQ(is_json_text(c.text), c.json);
  }
}

TEST(JsonSyntax, AgreesWithTheJsonLibraryOnDamagedTexts) {
  // One text holds a byte order mark, escapes, a surrogate pair, raw multi-byte characters,
  // several number shapes and nested containers, so that random edits can land in each of these
  // parts.
  const std::string document =
      "\xEF\xBB\xBF{\"id\":\"r-1\",\"title\":\"Caf\xC3\xA9 \\\"take\\\" \\u00e9\\ud83d\\ude00 \xF0\x9F\x98\x80\","
      "\"duration_seconds\":42.5,\"fps\":null,\"width\":1920,\"bitrate\":-1e-3,\"big\":123456789012345678901,"
      "\"camera_track\":{\"hidden\":[{\"start\":0.0,\"end\":1E2}]},\"ok\":true,\"no\":false,\"list\":[ ]}";
  // Were the undamaged document refused, nearly all the damaged copies would be too, and agreement
  // on them would prove little.
  ASSERT_TRUE(reference(document));
  // Bytes that matter to the grammar, or to UTF-8.
  const std::string alphabet =
      std::string("{}[]\",:\\u0123456789.eE+-tfnrl \t\n\x01\x7f\x80\xBF\xC3\xE0\xED\xF0\xF4\xFF") + '\0';
  // mt19937 gives the same sequence for a seed on every standard library, and the draws use %
  // instead of a distribution, whose results may differ. A failing round therefore comes back on
  // the next run.
  std::mt19937 random(57);
  int agreed_json = 0;
  for (int round = 0; round < 50000; ++round) {
    std::string text = document;
    const int edits = 1 + static_cast<int>(random() % 3);
    // The size is a divisor in the draws below, so an empty text must end the edits.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char byte = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = byte; break;
        // Insertion draws its own position because size() itself is valid here and appends, which
        // the range of at leaves out.
        case 1: text.insert(random() % (text.size() + 1), 1, byte); break;
        // Removes one to four bytes; erase stops at the end of the text, so a count of 4 at the
        // last byte removes just that one.
        default: text.erase(at, 1 + random() % 4);
      }
    }
    const bool expected = reference(text);
    ASSERT_EQ(is_json_text(text), expected) << text;
    agreed_json += expected ? 1 : 0;
  }
  // Both kinds of answer were met many times.
  EXPECT_GT(agreed_json, 1000);
  // With 50000 rounds, staying under 49000 accepted texts means more than 1000 were refused.
  EXPECT_LT(agreed_json, 49000);
}

}  // namespace
}  // namespace kovane::shell
