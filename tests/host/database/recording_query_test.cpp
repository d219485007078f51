/*
 * Checks how the library is filtered and searched: escaping of LIKE patterns, the earliest
 * creation time of a section, the recording list, the combined search and the length limit on
 * search text. The database tests insert rows through the fixture, run a query with a fixed
 * current time where the section needs one, and compare ids in order. Section bounds depend on the
 * process time zone, so tests that rely on them set it first. The list that is written directly as
 * text is held against the same recordings read one at a time.
 */
#include "database/recording_query.h"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/library_search.h"
#include "database/recording_json.h"
#include "library_fixture.h"

namespace kovane::database {
namespace {

using std::chrono::system_clock;
using testing::LibraryTest;
using testing::sql_text;

// Sets the process time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  // TZ belongs to the whole process, so no other thread should be reading the environment or
  // converting local times while this object lives.
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied into a string first, since the pointer from getenv may not survive
    // the setenv that follows.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was unset is removed again rather than set to an empty string, which the C
    // library does not treat as the same thing.
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from being set to empty text.
  std::optional<std::string> old_;
};

// A UTC instant from its parts.
system_clock::time_point utc(int year, unsigned month, unsigned day, int hour = 12, int minute = 0) {
  using namespace std::chrono;
  // The arithmetic is done on UTC days and never consults TZ, so a case's current time means the
  // same instant whichever zone the case sets.
  return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute};
}

TEST(EscapeLikePattern, EveryWildcardBecomesLiteral) {
  struct Case {
    const char* text;
    const char* pattern;
  };
  // C++ doubles the backslashes here: the pattern for 50% is really %50\%%, where the outer
  // percent signs are wildcards and the escaped one is literal. A backslash is itself escaped, and
  // empty text gives %%, which matches any text.
  const Case cases[] = {
      {"take", "%take%"},     {"50%", "%50\\%%"},   {"a_b", "%a\\_b%"},
      {"c:\\x", "%c:\\\\x%"}, {"\\%", "%\\\\\\%%"}, {"", "%%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escape_like_pattern(c.text), c.pattern);
  }
}

TEST(SectionBound, StartOfTodayAndOfThisWeeksMondayInLocalTime) {
  struct Case {
    const char* name;
    const char* zone;
    LibrarySection section;
    system_clock::time_point now;
    std::optional<std::string> bound;
  };
  // 2026-12-15 is a Tuesday, 2026-12-14 a Monday; CET-1 is one hour ahead of UTC all year.
  // XST-1XDT,M3.5.0/0,M10.5.0/1 skips midnight on the last Sunday of March (2026-03-29) and shows
  // it twice on the last Sunday of October (2026-10-25).
  const char* kShifting = "XST-1XDT,M3.5.0/0,M10.5.0/1";
  // With CET-1, local midnight on the 15th is 23:00 UTC on the 14th, so 23:30 UTC on the 14th
  // already counts as the 15th. The week bound steps back to Monday's local midnight: a Tuesday
  // goes back one day, a Sunday six. In the shifting zone the first midnight of 25 October falls
  // in summer time, two hours ahead of UTC, hence 22:00 on the 24th; the second comes an hour
  // later.
  const Case cases[] = {
      {"all has no bound", "UTC0", LibrarySection::All, utc(2026, 12, 15), std::nullopt},
      {"favorites has no bound", "UTC0", LibrarySection::Favorites, utc(2026, 12, 15), std::nullopt},
      {"today in UTC", "UTC0", LibrarySection::Today, utc(2026, 12, 15), "2026-12-15T00:00:00.000Z"},
      {"today one hour ahead", "CET-1", LibrarySection::Today, utc(2026, 12, 15), "2026-12-14T23:00:00.000Z"},
      {"just after local midnight", "CET-1", LibrarySection::Today, utc(2026, 12, 14, 23, 30),
       "2026-12-14T23:00:00.000Z"},
      {"week from a Tuesday", "CET-1", LibrarySection::Week, utc(2026, 12, 15), "2026-12-13T23:00:00.000Z"},
      {"week on a Monday equals today", "CET-1", LibrarySection::Week, utc(2026, 12, 14), "2026-12-13T23:00:00.000Z"},
      {"week from a Sunday reaches back six days", "UTC0", LibrarySection::Week, utc(2026, 12, 20),
       "2026-12-14T00:00:00.000Z"},
      {"week across a month start", "UTC0", LibrarySection::Week, utc(2027, 1, 1), "2026-12-28T00:00:00.000Z"},
      {"skipped midnight gives no bound", kShifting, LibrarySection::Today, utc(2026, 3, 29), std::nullopt},
      {"repeated midnight takes the earlier instant", kShifting, LibrarySection::Today, utc(2026, 10, 25),
       "2026-10-24T22:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop, so the zone is put back before the next case sets its own.
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(section_lower_bound(c.section, c.now), c.bound);
  }
}

class LibraryQuery : public LibraryTest {
 protected:
  // Returns the ids in the order the query gave them. The default time is noon UTC on a Tuesday,
  // which lets the Today and Week sections differ by a day.
  std::vector<std::string> listed(LibrarySection section, std::optional<std::string> search,
                                  system_clock::time_point now = utc(2026, 12, 15)) {
    auto recordings = query_recordings(db(), RecordingQuery{section, std::move(search)}, now);
    EXPECT_TRUE(recordings.has_value()) << recordings.error().display();
    std::vector<std::string> ids;
    // A failed EXPECT does not leave the function, so this check keeps a failed result from being
    // dereferenced; the caller then sees an empty list.
    if (recordings) {
      for (const auto& r : *recordings) ids.push_back(r.id);
    }
    return ids;
  }
  // Flattens each hit to one string: the id alone for a title, path or time match and for a
  // screenshot, or the id, "@" and the snippet when the hit has a start time. A transcript line of
  // r2 thus reads "r2@a demo in r2".
  std::vector<std::string> hits(const std::string& text) {
    auto found = search_library(db(), text);
    EXPECT_TRUE(found.has_value()) << found.error().display();
    std::vector<std::string> out;
    if (found) {
      for (const auto& h : *found) {
        out.push_back(h.recording_id.value_or("") + h.screenshot_id.value_or("") +
                      (h.start_seconds ? "@" + h.snippet : ""));
      }
    }
    return out;
  }
  // Can be called repeatedly for one recording: OR IGNORE passes over the transcript row when it
  // conflicts with the one already there, and only the segment is added. Positions are given by
  // the caller, and each segment lasts one second.
  void add_segment(const std::string& recording_id, int position, const std::string& text, double start = 0) {
    exec(
        "INSERT OR IGNORE INTO recording_transcripts (recording_id, language, engine, created_at, updated_at) "
        "VALUES (" +
        sql_text(recording_id) +
        ", 'en', 'typed', 't', 't');"
        "INSERT INTO transcript_segments VALUES (" +
        sql_text(recording_id) + ", " + std::to_string(position) + ", " + std::to_string(start) + ", " +
        std::to_string(start + 1) + ", " + sql_text(text) + ")");
  }
  void add_screenshot(const std::string& id, const std::string& title, const std::string& created_at) {
    exec("INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at) VALUES (" +
         sql_text(id) + ", " + sql_text("/shots/" + id + ".png") + ", " + sql_text(title) + ", 1, 1, 1, 'png', " +
         sql_text(created_at) + ")");
  }
};

TEST_F(LibraryQuery, SectionsAndSearchNarrowTogetherNewestFirst) {
  // The Today and Week bounds are local midnights, so without a fixed zone the expected lists
  // would depend on the machine.
  ScopedTimeZone zone("UTC0");
  insert_recording("old", {{"created_at", "'2026-11-01T10:00:00.000Z'"}, {"title", "'Quarterly 50% plan'"}});
  insert_recording("monday", {{"created_at", "'2026-12-14T08:00:00.000Z'"}, {"favorite", "1"}, {"title", "'Demo'"}});
  insert_recording("today", {{"created_at", "'2026-12-15T09:00:00.000Z'"}, {"title", "'Demo 500'"}});
  // This row is a favorite, created today and titled like the others, so it would show up in
  // several cases if the deleted status were not filtered out.
  insert_recording(
      "gone",
      {{"created_at", "'2026-12-15T10:00:00.000Z'"}, {"status", "'deleted'"}, {"title", "'Demo'"}, {"favorite", "1"}});
  // The text "axb" is a decoy: an unescaped underscore in "a_b" would match it. The title "Demo
  // 500" does the same for "50%", which must find only "Quarterly 50% plan".
  add_segment("old", 0, "we talked about the axb cache");
  add_segment("gone", 0, "deleted transcript demo");

  struct Case {
    const char* name;
    LibrarySection section;
    std::optional<std::string> search;
    std::vector<std::string> ids;
  };
  // Section and search must both hold: "demo" fits today and monday, but among the favorites only
  // monday is left. A search of nothing but white space counts as no search, and trimming also
  // removes the no-break space (U+00A0), which leaves "500".
  const Case cases[] = {
      {"all, newest first, never deleted", LibrarySection::All, std::nullopt, {"today", "monday", "old"}},
      {"today", LibrarySection::Today, std::nullopt, {"today"}},
      {"week starts on Monday", LibrarySection::Week, std::nullopt, {"today", "monday"}},
      {"favorites", LibrarySection::Favorites, std::nullopt, {"monday"}},
      {"favorites with a search", LibrarySection::Favorites, "demo", {"monday"}},
      {"search is case-insensitive for ASCII", LibrarySection::All, "DEMO", {"today", "monday"}},
      {"percent matches only itself", LibrarySection::All, "50%", {"old"}},
      {"underscore matches only itself", LibrarySection::All, "a_b", {}},
      {"transcript text matches", LibrarySection::All, "axb cache", {"old"}},
      {"creation time text matches", LibrarySection::All, "2026-11", {"old"}},
      {"file path matches", LibrarySection::All, "/library/today", {"today"}},
      {"blank search lists the section", LibrarySection::Today, "  \t ", {"today"}},
      {"surrounding white space is trimmed", LibrarySection::All, "\u00a0 500 \n", {"today"}},
      {"deleted recording not found through its transcript", LibrarySection::All, "deleted transcript", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.section, c.search), c.ids);
  }
}

TEST_F(LibraryQuery, BackslashInSearchMatchesOnlyABackslash) {
  insert_recording("with", {{"title", sql_text("C:\\Take")}});
  insert_recording("without", {{"title", "'C:Take'"}});
  // The search text is C:\T. If its backslash were not escaped, LIKE would take it as the escape
  // character and match "C:T" in the other title. The list and the combined search are both
  // checked.
  EXPECT_EQ(listed(LibrarySection::All, "C:\\T"), std::vector<std::string>{"with"});
  EXPECT_EQ(hits("C:\\T"), std::vector<std::string>{"with"});
}

TEST_F(LibraryQuery, EmptyLibraryListsNothing) {
  EXPECT_TRUE(listed(LibrarySection::All, std::nullopt).empty());
  EXPECT_TRUE(hits("anything").empty());
}

TEST_F(LibraryQuery, SearchOrdersRecordingsThenLinesThenScreenshots) {
  insert_recording("r1", {{"title", "'Launch demo'"},
                          {"created_at", "'2026-12-01T00:00:00.000Z'"},
                          {"file_path", "'/Users/x/Movies/Take 1.mp4'"}});
  insert_recording("r2", {{"title", "'Other'"}, {"created_at", "'2026-12-02T00:00:00.000Z'"}});
  // Inserted in reverse, so the expected order of the two lines cannot come from insertion order.
  add_segment("r1", 1, "second demo line", 5);
  add_segment("r1", 0, "first demo line", 1);
  add_segment("r2", 0, "a demo in r2", 2);
  add_screenshot("s1", "Demo shot", "2026-12-03T00:00:00.000Z");
  add_screenshot("s2", "Unrelated", "2026-12-04T00:00:00.000Z");

  // Matches on the recording itself come first, then transcript lines, then screenshots. Among the
  // lines, r2 precedes r1 because it is the newer recording, and the lines of r1 follow their
  // place in the transcript.
  EXPECT_EQ(hits("demo"),
            (std::vector<std::string>{"r1", "r2@a demo in r2", "r1@first demo line", "r1@second demo line", "s1"}));

  auto found = search_library(db(), "demo");
  ASSERT_TRUE(found.has_value());
  // The ordered JSON type keeps keys in insertion order, so this comparison fixes their order as
  // well as their values. A match on the recording itself has the file name as its snippet, a line
  // hit has the line's text and start time, and a screenshot has empty text. Ids that do not apply
  // are written as null, not left out.
  EXPECT_EQ(search_hits_to_json<nlohmann::ordered_json>(*found).dump(),
            R"([{"kind":"recording","recording_id":"r1","screenshot_id":null,"title":"Launch demo",)"
            R"("snippet":"Take 1.mp4","start_seconds":null},)"
            R"({"kind":"recording","recording_id":"r2","screenshot_id":null,"title":"Other",)"
            R"("snippet":"a demo in r2","start_seconds":2.0},)"
            R"({"kind":"recording","recording_id":"r1","screenshot_id":null,"title":"Launch demo",)"
            R"("snippet":"first demo line","start_seconds":1.0},)"
            R"({"kind":"recording","recording_id":"r1","screenshot_id":null,"title":"Launch demo",)"
            R"("snippet":"second demo line","start_seconds":5.0},)"
            R"({"kind":"screenshot","recording_id":null,"screenshot_id":"s1","title":"Demo shot",)"
            R"("snippet":"","start_seconds":null}])");
  // Creation times match too, for recordings and screenshots alike.
  EXPECT_EQ(hits("2026-12-0"), (std::vector<std::string>{"r2", "r1", "s2", "s1"}));
}

TEST_F(LibraryQuery, SearchTakesTwentyOfEachKindAndFortyInAll) {
  // Ids and times rise together, from r100 to r124, so r124 is the newest. Every recording matches
  // twice, by title and by its line, which gives 25 candidates of each kind.
  for (int i = 0; i < 25; ++i) {
    const std::string id = "r" + std::to_string(100 + i);
    insert_recording(id, {{"title", sql_text("match " + id)},
                          {"created_at", sql_text(fmt::format("2026-12-01T00:00:{:02}.000Z", i))}});
    add_segment(id, 0, "match line");
  }
  add_screenshot("shot", "match shot", "2026-12-05T00:00:00.000Z");

  auto found = search_library(db(), "match");
  ASSERT_TRUE(found.has_value());
  // Twenty recordings and twenty lines fill the limit of 40, so the matching screenshot no longer
  // fits.
  ASSERT_EQ(found->size(), 40u);
  EXPECT_EQ((*found)[0].recording_id, "r124");
  EXPECT_FALSE((*found)[19].start_seconds.has_value());
  EXPECT_TRUE((*found)[20].start_seconds.has_value());
  EXPECT_EQ((*found)[20].recording_id, "r124");
  // The lines take indexes 20 to 39, newest recording first, so the last one is 19 below r124.
  EXPECT_EQ((*found)[39].recording_id, "r105");
  // Transcript lines are of kind Recording too; only the start time tells them from matches on the
  // recording itself.
  for (const auto& hit : *found) EXPECT_EQ(hit.kind, SearchHit::Kind::Recording);
}

// The list's text is written straight from the rows, and its file facts come from reading folders
// once: each object must be exactly what reading that one recording gives (which asks the disk
// about each file), over a folder of many recordings and every file case the rows can hit.
TEST_F(LibraryQuery, ListTextEqualsEachRecordingReadOnItsOwn) {
  // The two sizes, 5 and 3 bytes, add up to the camera_track_size of 8 expected for r13 below.
  const std::string screen = write_file("camera-tracks/c/screen.mov", "12345");
  const std::string camera = write_file("camera-tracks/c/camera.mov", "123");
  const std::string keys = write_file("keystroke-tracks/k.jsonl", "{}");
  const std::string missing = (dir_ / "gone.mp4").string();
  for (int i = 0; i < 40; ++i) {
    const std::string id = fmt::format("r{:02}", i);
    // Every fifth file is missing; one name is a folder, one a link to a file.
    std::string path = (dir_ / "Videos" / (id + ".mp4")).string();
    if (i % 5 != 0 && i != 3) write_file("Videos/" + id + ".mp4", "data");
    // A folder that bears the video's name exists on disk but must not count as an existing file.
    if (i == 3) std::filesystem::create_directories(path);
    // The title contains quotes, a tab and a non-ASCII dash, so the directly written text has to
    // escape and encode it as the single read does.
    std::map<std::string, std::string> columns{{"file_path", sql_text(path)},
                                               {"created_at", sql_text(fmt::format("2026-12-01T00:00:{:02}.000Z", i))},
                                               {"title", sql_text("Take \"" + id + "\"\t\u2014")}};
    // The link dangles until the next pass writes r08.mp4; by the time the list is read it leads
    // to a real file.
    if (i == 7) {
      std::filesystem::create_symlink(dir_ / "Videos" / "r08.mp4", dir_ / "Videos" / "link.mp4");
      columns["file_path"] = sql_text((dir_ / "Videos" / "link.mp4").string());
    }
    // Sets a track whose file exists and a raw path as well; the raw path is what comes back as
    // edit_file_path.
    if (i == 11) {
      columns["keystroke_track"] = sql_text(fmt::format(R"({{"path":"{}","baked":[]}})", keys));
      columns["raw_file_path"] = sql_text("/clean/r11.mp4");
    }
    if (i == 12) columns["keystroke_track"] = sql_text(fmt::format(R"({{"path":"{}","baked":[]}})", missing));
    // Builds the stored JSON, with doubled braces standing for single ones in fmt. The paths go in
    // unescaped, so they must not contain quotes or backslashes.
    const auto camera_track = [](const std::string& a, const std::string& b) {
      return sql_text(fmt::format(R"({{"screen_path":"{}","camera_path":"{}","width":640,"height":480,)"
                                  R"("mirror":false,"position":"bottom_right","shape":"circle","size":"small"}})",
                                  a, b));
    };
    if (i == 13) columns["camera_track"] = camera_track(screen, camera);
    // One of the two files is missing, and that alone makes the whole camera track null in the
    // output.
    if (i == 14) columns["camera_track"] = camera_track(screen, missing);
    if (i == 15) columns["camera_track"] = "'not json'";
    insert_recording(id, columns);
  }
  // A 41st row that the list must leave out, hence the size of 40 below.
  insert_recording("deleted", {{"status", "'deleted'"}});

  auto text = list_recordings_text(db(), RecordingQuery{}, utc(2026, 12, 15));
  ASSERT_TRUE(text.has_value()) << text.error().display();
  const auto listed = nlohmann::ordered_json::parse(*text);
  ASSERT_EQ(listed.size(), 40u);
  for (std::size_t n = 0; n < listed.size(); ++n) {
    // The list runs newest first, so index 0 holds r39 and index 39 holds r00.
    const std::string id = fmt::format("r{:02}", 39 - n);
    SCOPED_TRACE(id);
    auto one = recording_by_id(db(), id);
    ASSERT_TRUE(one.has_value());
    // Compares serialized text, so key order and number format must agree too, not just the
    // values.
    EXPECT_EQ(listed[n].dump(), serialize_recording(*one));
  }
  // The loop above would still pass if both ways of reading shared a mistake, so these lines pin
  // known results. Index 39 - i is recording i: r00 has no file, r01 has one, r03 is a folder and
  // r07 a link to a file.
  EXPECT_EQ(listed[39 - 0]["file_exists"], false);
  EXPECT_EQ(listed[39 - 1]["file_exists"], true);
  EXPECT_EQ(listed[39 - 3]["file_exists"], false);
  EXPECT_EQ(listed[39 - 7]["file_exists"], true);
  EXPECT_EQ(listed[39 - 11]["edit_file_path"], "/clean/r11.mp4");
  EXPECT_TRUE(listed[39 - 12]["keystroke_track"].is_null());
  EXPECT_EQ(listed[39 - 13]["camera_track_size"], 8);
  EXPECT_TRUE(listed[39 - 14]["camera_track"].is_null());
}

// A column that cannot be read fails the whole list, as it fails the single read.
TEST_F(LibraryQuery, AnUnreadableColumnFailsTheList) {
  insert_recording("good");
  // The negative width is what makes this row unreadable. The good row beside it is not returned
  // on its own; the whole call fails.
  insert_recording("bad", {{"width", "-1"}});
  EXPECT_FALSE(list_recordings_text(db(), RecordingQuery{}, utc(2026, 12, 15)).has_value());
  EXPECT_FALSE(recording_by_id(db(), "bad").has_value());
}

TEST(FileNameOf, LastComponentOrNothing) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A trailing slash or "." is skipped to reach the last real name, so "/a/b/." gives "b". A path
  // ending in ".." gives nothing instead of being resolved to a parent folder.
  const Case cases[] = {
      {"/Users/x/Movies/Take 1.mp4", "Take 1.mp4"},
      {"Take.mp4", "Take.mp4"},
      {"/a/b/", "b"},
      {"/a/b/.", "b"},
      {"/", ""},
      {"", ""},
      {"/a/..", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name_of(c.path), c.name);
  }
}

TEST(SearchLength, TwoHundredFiftySixBytesBeforeTrimming) {
  EXPECT_TRUE(check_search_length(std::string(256, 'a')).has_value());
  // These 257 spaces would trim down to nothing, yet they are refused, because the length is
  // measured on the text as it arrives. Exactly 256 is still accepted.
  auto refused = check_search_length(std::string(257, ' '));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, AppErrorCode::InvalidRequest);
  EXPECT_EQ(refused.error().message, "Search text is too long.");
}

}  // namespace
}  // namespace kovane::database
