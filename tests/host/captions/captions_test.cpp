/*
 * Checks what captions go through before they are kept: the language tag, the timed lines and the
 * JSON they arrive in. read_transcript_input gives segments of start, end and text, and
 * tidy_segments puts such segments in order, frees them of overlaps and shortens long texts. The
 * two are tested apart, so the reading tests say nothing about tidying.
 */
#include "captions/captions.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kovane::captions {
namespace {

// The limit is 35 characters. A hyphen may end the tag but not begin it, and letters means ASCII
// letters, so é is refused, as are the dots and slashes of a path.
TEST(CaptionLanguage, IsAShortIdentifierOfLettersDigitsAndHyphens) {
  struct Case {
    std::string language;
    bool valid;
  };
  const Case cases[] = {
      {"en-US", true},
      {"a-", true},
      {"zh-Hant-TW", true},
      {std::string(35, 'a'), true},
      {"", false},
      {"-en", false},
      {"en_US", false},
      {"en US", false},
      {"../x", false},
      {"en/US", false},
      {std::string(36, 'a'), false},
      {"\xc3\xa9n", false},  // é
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(validate_caption_language(c.language), c.valid);
  }
}

// Lines are sorted by start, then each is moved to begin no earlier than the end of the one
// before. "there" would keep only 2 to 2.02, too short to stand alone, so its text joins "hello"
// and the end moves to 2.02. A short line that overlaps nothing is stretched to 0.05 s instead.
TEST(TidySegments, LinesAreMadeFitToStore) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<CaptionSegment> in;
    std::vector<CaptionSegment> out;
  };
  // The sort has to be stable: "c" and "d" both start at 4, and "c d" comes out only if the given
  // order survives. A merge keeps the later end, here 5 over 4.5. Lines with a NaN or infinite
  // time, or with no text but white space, are dropped.
  const Case cases[] = {
      {"a line starting inside the one before is merged, a tiny one stretched",
       {{0, 2, "hello"}, {1.5, 2.02, "there"}, {3, 3.01, "again"}},
       {{0, 2.02, "hello there"}, {3, 3.05, "again"}}},
      {"a line inside the one before is merged and that end stays",
       {{0, 5, "all of it"}, {1, 2, "inside"}},
       {{0, 5, "all of it inside"}}},
      {"an overlapping line starts where the one before ends", {{0, 2, "a"}, {1, 3, "b"}}, {{0, 2, "a"}, {2, 3, "b"}}},
      {"out of order, equal starts keep theirs",
       {{4, 5, "c"}, {1, 2, "a"}, {4, 4.5, "d"}},
       {{1, 2, "a"}, {4, 5, "c d"}}},
      {"negative start, end before start", {{-1, 0.5, "x"}, {3, 2, "y"}}, {{0, 0.5, "x"}, {3, 3.05, "y"}}},
      {"times that are no numbers, white space only",
       {{nan, 1, "a"}, {1, inf, "b"}, {2, 3, " \t\n "}, {4, 5, "  spaced \n  words "}},
       {{4, 5, "spaced words"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = tidy_segments(c.in);
    ASSERT_EQ(got.size(), c.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Compares with a small tolerance, since an end such as 3 + 0.05 is computed and may differ
      // from 3.05 in its last bit.
      EXPECT_DOUBLE_EQ(got[i].start, c.out[i].start);
      EXPECT_DOUBLE_EQ(got[i].end, c.out[i].end);
      EXPECT_EQ(got[i].text, c.out[i].text);
    }
  }
}

TEST(TidySegments, LongTextsAreCutAtASpacePastTheirFirstHalf) {
  const std::string unbroken(400, 'x');
  // The first 300 characters reach 48 letters into the last word. The last space among them is at
  // byte 251, past 150, so the cut falls there.
  const std::string words = std::string(200, 'a') + " " + std::string(50, 'b') + " " + std::string(100, 'c');
  const std::string early_space = std::string(100, 'a') + " " + std::string(300, 'b');
  // The space sits at byte 150 exactly, which is not past it, so the text is cut at 300
  // characters: 151 of one byte and 149 of two, 449 bytes in all.
  const std::string wide = std::string(150, 'a') + " " + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xc3\xa9";  // é, two bytes each
    return s;
  }();
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"no space: the first 300 characters", unbroken, std::string(300, 'x')},
      {"cut at the last space past byte 150", words, std::string(200, 'a') + " " + std::string(50, 'b')},
      {"a space only before byte 150 is no cut", early_space, early_space.substr(0, 300)},
      {"characters, not bytes", wide, wide.substr(0, 151 + 149 * 2)},
      {"300 characters stay", std::string(300, 'y'), std::string(300, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = tidy_segments({{0, 1, c.in}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, c.out);
  }
}

// Unknown keys are skipped at the top level and within a segment, and a style that names only its
// position keeps the medium size.
TEST(TranscriptInput, IsReadWithItsDefaults) {
  auto full = read_transcript_input(nlohmann::json::parse(
      R"({"language":"en-US","segments":[{"start":1,"end":2,"text":"a","extra":1}],"style":{"position":"top"},)"
      R"("burn_in":true,"engine":"ignored","recording_id":"x"})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->language, "en-US");
  EXPECT_EQ(full->segments, (std::vector<CaptionSegment>{{1, 2, "a"}}));
  EXPECT_EQ(full->style.position, database::ExportCaptionPosition::Top);
  EXPECT_EQ(full->style.size, database::ExportCaptionSize::Medium);
  EXPECT_TRUE(full->burn_in);
  auto bare = read_transcript_input(nlohmann::json::parse(R"({"language":"en-US","segments":[]})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->style, CaptionStyle{});
  EXPECT_FALSE(bare->burn_in);
  struct Case {
    const char* text;
    std::string fault;
  };
  // `style` may be left out but not be null. One segment without its text fails the whole read,
  // not just that line.
  const Case cases[] = {
      {R"({"language":"en-US"})", "missing field `segments`"},
      {R"({"segments":[]})", "missing field `language`"},
      {R"({"language":"en","segments":[{"start":1,"end":2}]})", "missing field `text`"},
      {R"({"language":"en","segments":[],"style":null})", "invalid type: null, expected struct CaptionStyle"},
      {R"({"language":"en","segments":[],"style":{"size":"huge"}})",
       "unknown variant `huge`, expected one of `small`, `medium`, `large`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = read_transcript_input(nlohmann::json::parse(c.text));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.fault);
  }
}

}  // namespace
}  // namespace kovane::captions
