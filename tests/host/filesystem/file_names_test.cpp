/*
 * Checks three ways to get a file name: cleaning free text, joining a title to its source file's
 * extension, and filling a date and time template. They treat their input differently, above all
 * in whether trimming comes before or after the cut to a maximum length, so a change to one should
 * not be carried over to another unchecked.
 */
#include "filesystem/file_names.h"

#include <string>

#include <gtest/gtest.h>

namespace kovane::filesystem {
namespace {

// Repeats whole pieces, so a multi-byte character passed as the piece stays intact.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SanitizeFileName, CleansUserText) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // A run of white space or control characters becomes a single space, and dots and spaces go from
  // both ends. The literals with \x7f and \xff are split because the "b" after them is a hex digit
  // and would otherwise be read as part of the escape.
  const Case cases[] = {
      {"separators", "a/b:c\\d", "a-b-c-d"},
      {"white space collapses", "  My\tclip  ", "My clip"},
      {"dots at both ends", "..hidden..", "hidden"},
      {"only dots", "...", "Untitled"},
      {"empty", "", "Untitled"},
      {"line feed", "one\ntwo", "one two"},
      {"control characters become spaces",
       "a\x01\x7f"
       "b",
       "a b"},
      {"dots and spaces mixed at the ends", " . .name. . ", "name"},
      {"unicode white space", "a\u3000\u00a0b", "a b"},
      {"inner dots kept", "v1.2 final", "v1.2 final"},
      {"invalid utf-8 replaced",
       "a\xff"
       "b",
       "a\ufffd"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_file_name(c.input), c.expected);
  }
}

TEST(SanitizeFileName, CutsAfterTrimmingSoAnEdgeSpaceOrDotMayStay) {
  EXPECT_EQ(sanitize_file_name(repeat("a", 200)), repeat("a", 180));
  // The 180th character is a space or a dot: trimming came first, so it stays.
  EXPECT_EQ(sanitize_file_name(repeat("a", 179) + " bbb"), repeat("a", 179) + " ");
  EXPECT_EQ(sanitize_file_name(repeat("a", 179) + ".bbb"), repeat("a", 179) + ".");
}

TEST(SanitizeFileName, CapsBytesOnACharacterBoundary) {
  // 180 characters of four bytes would be 720 bytes, far past the 255-byte name limit.
  const std::string emoji = "\U0001F600";
  const std::string name = sanitize_file_name(repeat(emoji, 180));
  EXPECT_LE(name.size(), kMaxStemBytes);
  // The integer division counts the whole four-byte characters that fit, so up to three bytes of
  // the limit may stay unused.
  EXPECT_EQ(name, repeat(emoji, kMaxStemBytes / 4));
  // Two-byte characters: the cut falls between characters, never inside one.
  const std::string accented = sanitize_file_name(repeat("\u00e9", 150));
  // 150 characters are below the 180-character cut but take 300 bytes, so it is the byte limit
  // that shortens this name.
  EXPECT_EQ(accented, repeat("\u00e9", kMaxStemBytes / 2));
}

TEST(FileNameForTitle, KeepsTheSourceExtension) {
  struct Case {
    const char* name;
    std::string title;
    std::string source;
    std::string expected;
  };
  // Unlike sanitize_file_name, a title keeps its inner white space and turns control characters
  // into dashes. The extension is what follows the last dot, but a leading dot does not start one.
  // A blank title falls back to the source's stem, and to a fixed name when the source has none.
  const Case cases[] = {
      {"colon", "Demo: part 1", "/lib/capture.mp4", "Demo- part 1.mp4"},
      {"blank title uses the source stem", "   ", "/lib/capture.mp4", "capture.mp4"},
      {"no extension", "My clip", "/lib/capture", "My clip"},
      {"control characters become dashes", "a\tb", "/x/c.mov", "a-b.mov"},
      {"white space inside is kept", "a   b", "/x/c.mov", "a   b.mov"},
      {"last extension only", "t", "/x/c.tar.gz", "t.gz"},
      {"hidden source file has no extension", "t", "/x/.profile", "t"},
      {"hidden source stem kept whole", "", "/x/.profile", ".profile"},
      {"empty extension", "t", "/x/c.", "t"},
      {"no source name", "", "/", "kovane capture"},
      {"trailing separator", "", "/x/clip.mp4/", "clip.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_name_for_title(c.title, c.source), c.expected);
  }
}

TEST(FileNameForTitle, CutsTheTitleAndTrimsAgain) {
  EXPECT_EQ(file_name_for_title(repeat("a", 130), "/x/c.mp4"), repeat("a", 120) + ".mp4");
  // The 120th character is the space. Here trimming follows the cut, so 119 letters remain and no
  // space is left before the extension.
  EXPECT_EQ(file_name_for_title(repeat("a", 119) + " bbb", "/x/c.mp4"), repeat("a", 119) + ".mp4");
  const std::string long_name = file_name_for_title(repeat("\U0001F600", 120), "/x/c.mp4");
  // The 4 is for ".mp4", which does not count towards the stem's limit.
  EXPECT_LE(long_name.size(), kMaxStemBytes + 4);
  EXPECT_EQ(long_name, repeat("\U0001F600", kMaxStemBytes / 4) + ".mp4");
  // A source with a long extension still gives a name of at most 255 bytes, cut between characters.
  const std::string ext = repeat("e", 100);
  const std::string with_long_ext = file_name_for_title(repeat("\u00e9", 120), "/x/c." + ext);
  // The dot and the extension take 101 of the 255 bytes. The other 154 hold 77 two-byte
  // characters.
  EXPECT_EQ(with_long_ext, repeat("\u00e9", 77) + "." + ext);
}

TEST(RenderFileNameTemplate, FillsDateAndTimeAndCleansTheResult) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  // Months count from zero, so 2 is March.
  local.tm_mon = 2;
  local.tm_mday = 1;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 3;
  struct Case {
    const char* name;
    const char* templ;
    const char* expected;
  };
  // Times are written with dashes, and the slash and colon of a template become dashes in the
  // cleaning. Placeholders match exactly, so {Date} and the unclosed {date stay as typed.
  const Case cases[] = {
      {"default template", "Kovane Recording - {date} {time}", "Kovane Recording - 2024-03-01 09-05-03"},
      {"each placeholder twice", "{date}{time}/{date}:{time}", "2024-03-0109-05-03-2024-03-01-09-05-03"},
      {"no placeholders, cleaned", "  Demo. ", "Demo"},
      {"other braces stay", "{title} {Date} {date", "{title} {Date} {date"},
      {"nothing left", "  . ", "Untitled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_file_name_template(c.templ, local), c.expected);
  }
}

}  // namespace
}  // namespace kovane::filesystem
