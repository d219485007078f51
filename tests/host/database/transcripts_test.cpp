/*
 * Checks how a recording's captions are kept: the style as a JSON text, and the transcript as a
 * row in recording_transcripts with its lines in transcript_segments. The first two tests work on
 * texts alone. The others write with store_transcript, read with load_transcript and use plain SQL
 * for what the loaded value does not show. Together they pin a store as one whole: it replaces all
 * earlier lines, or it fails and leaves things as they were. The recording has to exist first, so
 * the fixture adds one.
 */
#include "database/transcripts.h"

#include <cmath>

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "log_capture.h"

namespace kovane::database {
namespace {

using testing::LibraryTest;
using testing::LogCapture;

// The reader returns a style and not a result, so a text it cannot take shows only as the default
// style.
TEST(CaptionStyleText, StoredTextsReadByTheRules) {
  const CaptionStyle fallback;
  struct Case {
    const char* name;
    const char* text;
    CaptionStyle style;
  };
  // A missing key and a bad value are handled differently. A text with only the serif font keeps
  // it and fills in the other three, but a mono font beside an unknown size loses the font as
  // well. A repeated key is refused even when both values agree.
  const Case cases[] = {
      {"the column default", "{}", fallback},
      {"every key in another order with white space",
       R"( { "font" : "mono", "box": false, "position":"top", "size":"large" } )",
       {ExportCaptionSize::Large, ExportCaptionPosition::Top, false, ExportCaptionFont::Mono}},
      {"missing keys take defaults and unknown keys are skipped",
       R"({"font":"serif","colour":"red"})",
       {ExportCaptionSize::Medium, ExportCaptionPosition::Bottom, true, ExportCaptionFont::Serif}},
      {"a variant written as a single key with null",
       R"({"size":{"small":null}})",
       {ExportCaptionSize::Small, ExportCaptionPosition::Bottom, true, ExportCaptionFont::System}},
      {"one bad value drops the valid ones too", R"({"font":"mono","size":"huge"})", fallback},
      {"a capital letter is another word", R"({"position":"Top"})", fallback},
      {"a key given twice", R"({"box":false,"box":false})", fallback},
      {"characters after the object", R"({"box":false} x)", fallback},
      {"not JSON", "box", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_stored_caption_style(c.text), c.style);
  }
  // Each of the four fields differs from its default, so one that got lost in writing or reading
  // would be noticed.
  const CaptionStyle custom{ExportCaptionSize::Small, ExportCaptionPosition::Top, false, ExportCaptionFont::Rounded};
  EXPECT_EQ(serialize_caption_style(fallback), R"({"size":"medium","position":"bottom","box":true,"font":"system"})");
  EXPECT_EQ(read_stored_caption_style(serialize_caption_style(custom)), custom);
}

TEST(CaptionFontVariant, NamesTheFourFonts) {
  EXPECT_EQ(caption_font_variant("rounded"), ExportCaptionFont::Rounded);
  // The error is a plain string. It quotes the refused word as given and lists the accepted ones
  // in a fixed order.
  auto unknown = caption_font_variant("Comic");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown variant `Comic`, expected one of `system`, `rounded`, `serif`, `mono`");
}

class TranscriptStore : public LibraryTest {
 protected:
  // The base has to run first, as it prepares the library that the recording goes into.
  void SetUp() override {
    LibraryTest::SetUp();
    insert_recording("rec");
  }
  // A failed step and a missing row both end up as false here, so either one fails the
  // expectation.
  std::string created_at() {
    return db_->with([](Connection& c) {
      auto stmt = c.prepare("SELECT created_at FROM recording_transcripts WHERE recording_id = 'rec'");
      EXPECT_TRUE(stmt->step().value_or(false));
      return stmt->column_text(0);
    });
  }
  // The statement must give a row with a number in its first column, as a count does even for an
  // empty table.
  std::int64_t count(const char* sql) {
    return db_->with([&](Connection& c) {
      auto stmt = c.prepare(sql);
      EXPECT_TRUE(stmt->step().value_or(false));
      return stmt->column_int64(0);
    });
  }
};

TEST_F(TranscriptStore, StoreThenLoadRoundTrips) {
  const CaptionStyle style{ExportCaptionSize::Large, ExportCaptionPosition::Top, false, ExportCaptionFont::Serif};
  const std::vector<CaptionSegment> segments{{0, 1.5, "Hello"}, {1.5, 3, "second line"}, {3, 4.25, "ünïcode"}};

  auto stored = store_transcript(db(), "rec", "en-US", "speech", style, false, segments);
  ASSERT_TRUE(stored.has_value()) << stored.error().display();
  auto loaded = load_transcript(db(), "rec");

  ASSERT_TRUE(loaded.has_value());
  // There are two layers: the outer one says whether the read worked, the inner one whether there
  // is a transcript. Both must hold before the double dereference.
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, *stored);
  EXPECT_EQ((*loaded)->segments, segments);
  // On a first store both times are the same, so created_at can be checked against the returned
  // updated_at.
  EXPECT_EQ(created_at(), stored->updated_at);
}

// A second store replaces every line, keeps the first creation time and may shrink to nothing.
TEST_F(TranscriptStore, StoringAgainReplacesTheLines) {
  ASSERT_TRUE(store_transcript(db(), "rec", "en", "speech", {}, true, {{0, 1, "a"}, {1, 2, "b"}, {2, 3, "c"}}));
  // Both times are moved far back, so the test does not depend on the clock advancing between two
  // quick stores. Afterwards a kept time and a new one cannot be confused.
  exec(
      "UPDATE recording_transcripts SET created_at = '2000-01-01T00:00:00.000Z', "
      "updated_at = '2000-01-01T00:00:00.000Z'");

  struct Case {
    const char* name;
    std::vector<CaptionSegment> segments;
  };
  // The line at 5 seconds comes before the one at 0, which shows that lines load in the order
  // given and not by start time.
  const Case cases[] = {
      {"fewer lines in another order", {{5, 6, "z"}, {0, 1, "y"}}},
      {"no lines at all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stored = store_transcript(db(), "rec", "de", "typed", {}, true, c.segments);
    ASSERT_TRUE(stored.has_value());
    auto loaded = load_transcript(db(), "rec");
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->segments, c.segments);
    EXPECT_EQ((*loaded)->language, "de");
    EXPECT_EQ(created_at(), "2000-01-01T00:00:00.000Z");
    EXPECT_EQ((*loaded)->updated_at, stored->updated_at);
    EXPECT_NE((*loaded)->updated_at, "2000-01-01T00:00:00.000Z");
    // This counts the whole table, so lines left over from an earlier store would show: it goes
    // from 3 to 2 and then to 0.
    EXPECT_EQ(count("SELECT count(*) FROM transcript_segments"), static_cast<std::int64_t>(c.segments.size()));
  }
}

// Having no transcript is not an error: the outer result succeeds and the inner one is empty.
TEST_F(TranscriptStore, RecordingWithoutTranscriptLoadsNone) {
  auto loaded = load_transcript(db(), "rec");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->has_value());
}

TEST_F(TranscriptStore, UnreadableStoredStyleLoadsAsDefault) {
  ASSERT_TRUE(store_transcript(db(), "rec", "en", "speech", {}, true, {{0, 1, "a"}}));
  // The text is set by SQL because store_transcript takes a typed style and could not write an
  // unknown size.
  exec(R"(UPDATE recording_transcripts SET style_json = '{"font":"mono","size":"huge"}')");
  auto loaded = load_transcript(db(), "rec");
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->style, CaptionStyle{});
}

TEST_F(TranscriptStore, UnknownRecordingIsRefusedAndLeavesNothing) {
  LogCapture logs;
  auto stored = store_transcript(db(), "nobody", "en", "speech", {}, true, {{0, 1, "a"}});
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().code, AppErrorCode::Database);
  EXPECT_EQ(stored.error().message, "The library database reported an error.");
  EXPECT_EQ(count("SELECT count(*) FROM recording_transcripts"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM transcript_segments"), 0);
  // SQLite refuses to begin a transaction inside another, so one left open would block the next
  // store on this connection.
  EXPECT_FALSE(db_->with([](Connection& c) { return c.in_transaction(); }));
}

// A failing line in the middle takes the whole store back, earlier lines and the row included.
TEST_F(TranscriptStore, FailureHalfwayKeepsThePreviousTranscript) {
  ASSERT_TRUE(store_transcript(db(), "rec", "en", "speech", {}, true, {{0, 1, "kept"}}));
  // The first line is valid, so the failure comes from the second. SQLite turns a bound NaN into
  // NULL, so an end like this cannot be kept as a number.
  const std::vector<CaptionSegment> broken{{0, 1, "new"}, {1, std::nan(""), "no end"}};

  auto stored = store_transcript(db(), "rec", "fr", "typed", {}, false, broken);

  ASSERT_FALSE(stored.has_value());
  auto loaded = load_transcript(db(), "rec");
  ASSERT_TRUE(loaded && *loaded);
  // The language is checked along with the lines, because a store changes both the row and its
  // lines, and "fr" must not remain beside the old text.
  EXPECT_EQ((*loaded)->language, "en");
  EXPECT_EQ((*loaded)->segments, (std::vector<CaptionSegment>{{0, 1, "kept"}}));
}

}  // namespace
}  // namespace kovane::database
