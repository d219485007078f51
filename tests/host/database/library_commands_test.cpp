/*
 * Runs the library commands the way the page calls them and compares their answers with exact JSON
 * text. The fixture opens a real library file and hands the same database to a Core; invoke()
 * finds the handler in the registry, runs it to its end and returns the raw result, which answer()
 * and rejection() unwrap for the tests. Rows are put in place beforehand with the base fixture's
 * helpers. Where a test checks logging, the capture is created after the rows are inserted, so it
 * sees just the command's own lines.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/core.h"
#include "database/recording.h"
#include "database/recording_json.h"
#include "database/recording_query.h"
#include "library_fixture.h"
#include "log_capture.h"
#include "shell/page_resolver.h"

namespace kovane::commands {
namespace {

using kovane::testing::LibraryTest;
using kovane::testing::LogCapture;

class LibraryCommands : public LibraryTest {
 protected:
  // The base opens the library and sets db_, so it has to run before core_ takes its share of that
  // pointer.
  void SetUp() override {
    LibraryTest::SetUp();
    core_ = std::make_shared<Core>();
    core_->db = db_;
  }

  // The Call gets core_ as it stands at the time of the call, so a test may change the core first,
  // as the blank search test does by dropping its database. block_on turns the handler's
  // asynchronous result into a plain return value.
  CommandResult invoke(const std::string& name, nlohmann::json args) {
    const CommandEntry* entry = find_command(name);
    EXPECT_NE(entry, nullptr) << name;
    Call call(name, std::move(args), core_);
    return runtime::block_on(entry->handler(call));
  }
  // The JSON the page receives for a successful call, keys in the order they were written.
  nlohmann::ordered_json answer(const std::string& name, nlohmann::json args) {
    auto result = invoke(name, std::move(args));
    EXPECT_TRUE(result.has_value()) << name << ": " << (result ? "" : result.error().json_text);
    // Parsing into ordered_json keeps the keys in the order of the text, so a later dump() can be
    // compared with the original writing. After a failed call the tests get a JSON null instead.
    return result ? nlohmann::ordered_json::parse(result_text(*result)) : nlohmann::ordered_json();
  }
  // The JSON text a rejected call answers with.
  std::string rejection(const std::string& name, nlohmann::json args) {
    auto result = invoke(name, std::move(args));
    EXPECT_FALSE(result.has_value()) << name;
    // An unexpected success yields an empty text, so the caller's own comparison fails too instead
    // of reading an error that is not there.
    return result ? std::string() : result.error().json_text;
  }

  CoreRef core_;
};

// Complete error bodies, compared character by character: key order, spacing and punctuation are
// part of what the tests hold fixed.
const std::string kInvalidIdentifier = R"({"code":"InvalidRequest","message":"Invalid identifier."})";
const std::string kNotFound = R"({"code":"NotFound","message":"The item could not be found."})";
const std::string kTooLong = R"({"code":"InvalidRequest","message":"Search text is too long."})";

TEST_F(LibraryCommands, ListRecordingsReadsItsQueryInEveryAcceptedShape) {
  // Dated one day after the fixture's default of 2026-01-01, so "fav" stands before "plain"
  // wherever both are expected: the list runs from newest to oldest.
  insert_recording("fav", {{"favorite", "1"}, {"created_at", "'2026-01-02T00:00:00.000Z'"}});
  insert_recording("plain");

  struct Case {
    const char* name;
    nlohmann::json query;
    std::vector<std::string> ids;
  };
  // The query may be an object or a positional array. The third case is
  // {"section":{"favorites":null}}, the section's name as a single key. In the array
  // ["all","plain"] the second element is the search text, which leaves just the row "plain". A
  // search of three spaces counts as no search.
  const Case cases[] = {
      {"object", {{"section", "all"}, {"search", nullptr}}, {"fav", "plain"}},
      {"object without search and with other keys", {{"section", "favorites"}, {"sort", "size"}}, {"fav"}},
      {"section as a single key with null", {{"section", {{"favorites", nullptr}}}}, {"fav"}},
      {"two-element array", nlohmann::json::array({"all", "plain"}), {"plain"}},
      {"blank search", {{"section", "all"}, {"search", "   "}}, {"fav", "plain"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto listed = answer("list_recordings", {{"query", c.query}});
    ASSERT_TRUE(listed.is_array()) << listed.dump();
    std::vector<std::string> ids;
    for (const auto& r : listed) ids.push_back(r["id"]);
    // Compares the order as well as the members, since both sides are vectors.
    EXPECT_EQ(ids, c.ids);
    if (!listed.empty()) {
      // Each recording in its own key order, as the single recording is written.
      EXPECT_EQ(listed[0].size(), 28u);
      EXPECT_EQ(listed[0].begin().key(), "id");
      // Holds the list and the single recording to the same text. It works because answer() keeps
      // key order; nlohmann's default json type would sort the keys on parsing.
      EXPECT_EQ(listed[0].dump(), database::serialize_recording(*database::recording_by_id(db(), c.ids.front())));
    }
  }
}

// The script quoting of the page's answers as it always was: the JSON text inside a single-quoted
// script string, with quotes, backslashes, control characters and the two script line breaks
// escaped.
std::string quoted_for_the_page(std::string_view text) {
  // Written apart from the code under test, so that the resolver's quoting is checked against a
  // second implementation.
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, the byte 0xC3 would be negative and pass the test for control
    // characters below; as unsigned char it is 195 and is copied unchanged.
    const auto c = static_cast<unsigned char>(text[i]);
    // Both line breaks take three bytes in UTF-8, hence the three-byte window. Adding 2 to i, with
    // the loop's own step, moves past the whole character. Near the end substr returns a shorter
    // piece, which matches neither.
    if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
      out += text.substr(i, 3) == "\u2028" ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (c == '\'' || c == '\\') {
      // The JSON's own escapes need a second level: a backslash followed by n in the text becomes
      // two backslashes and n, which the script string turns back into the JSON escape before
      // JSON.parse reads it.
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // Two hex digits with a leading zero, so a tab (9) becomes \x09 and cannot merge with a
      // digit that follows it.
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

// The page gets the list exactly as the recordings' tree, built and then dumped, would have
// given it: every kind of field, numbers without a finite value, text beyond ASCII and every
// character that JSON or the script string must escape.
TEST_F(LibraryCommands, ListReachesThePageAsTheDumpedTreeOfItsRecordings) {
  // The camera and keystroke tracks of the row below name these paths, so the files are in place
  // before the rows are read.
  const std::string screen = write_file("camera/screen.mov", "12345");
  const std::string camera = write_file("camera/camera.mov", "123");
  const std::string keys = write_file("keys/k.jsonl", "{}");
  const std::string video = write_file("Videos/It's here.mp4", "data");
  // SQLite reads 9e999 as infinity, which JSON cannot express and nlohmann writes as null. The
  // file size is the largest signed 64-bit integer, which would lose digits if it passed through a
  // double. The title mixes both kinds of quotes, a backslash, a tab, a control byte, characters
  // of two and four bytes and the two script line breaks.
  insert_recording(
      "full",
      {{"file_path", testing::sql_text(video)},
       {"title", testing::sql_text("It's \"quoted\" \\ C:\\path\ttab\x01 caf\u00e9 \U0001f3ac \u2028\u2029 </script>")},
       {"duration", "9e999"},
       {"fps", "29.97"},
       {"width", "1920"},
       {"height", "1080"},
       {"bitrate", "-5"},
       {"file_size", "9223372036854775807"},
       {"audio_enabled", "1"},
       {"camera_enabled", "1"},
       {"thumbnail_path", testing::sql_text("/thumbs/full.jpg")},
       {"cursor_track_path", testing::sql_text("/cursor/full.jsonl")},
       {"cursor_drawn", "1"},
       {"raw_file_path", testing::sql_text("/clean/full.mp4")},
       {"zoomed", "1"},
       {"favorite", "1"},
       {"device_kind", "'phone'"},
       {"camera_track",
        testing::sql_text(fmt::format(R"({{"screen_path":"{}","camera_path":"{}","width":640,"height":480,)"
                                      R"("mirror":true,"position":"top_left","shape":"rounded_rectangle",)"
                                      R"("size":"large","hidden":[{{"start":0.5,"end":1e-7}}]}})",
                                      screen, camera))},
       {"keystroke_track",
        testing::sql_text(fmt::format(R"({{"path":"{}","shown":false,"hidden":[1,2],"baked":[3]}})", keys))},
       {"created_at", "'2026-01-02T00:00:00.000Z'"}});
  // Leaves most columns at their defaults, so absent values are written as well. Its default date
  // places it after "full".
  insert_recording("bare", {{"duration", "0.1"}, {"fps", "60"}, {"status", "'failed'"}});

  auto read = database::query_recordings(db(), {}, std::chrono::system_clock::now());
  ASSERT_TRUE(read.has_value());
  // The arguments ask for compact output, keep characters beyond ASCII as they are, and put a
  // replacement character for invalid UTF-8 instead of throwing.
  const std::string tree = database::write_recordings_json<nlohmann::ordered_json>(*read).dump(
      -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Makes sure the data really produces a null; without one the comparison would say nothing about
  // absent or non-finite values.
  ASSERT_NE(tree.find("null"), std::string::npos);

  auto result = invoke("list_recordings", {{"query", {{"section", "all"}, {"search", nullptr}}}});
  ASSERT_TRUE(result.has_value());
  std::string text = result_text(std::move(*result));
  EXPECT_EQ(text, tree);
  std::string script;
  // The 7 is the call's number and comes back as the first argument of __resolve. The text is
  // moved away here, so its comparison with the tree has to come before this line.
  shell::PageResolver(7, "list_recordings", [&](std::string s) { script = std::move(s); }).resolve(std::move(text));
  EXPECT_EQ(script, "window.__KOVANE_BRIDGE__&&window.__KOVANE_BRIDGE__.__resolve(7,true,JSON.parse(" +
                        quoted_for_the_page(tree) + "));");
}

TEST_F(LibraryCommands, ListRecordingsRefusesBadQueries) {
  struct Case {
    const char* name;
    nlohmann::json args;
    std::string contains;
  };
  // Most cases look for a telling part of the message, the last one for the whole body. Section
  // names are case-sensitive. The 257 spaces are refused although a blank search is accepted, so
  // the length is checked before blank text is set aside.
  const Case cases[] = {
      {"no query", nlohmann::json::object(), "missing required key query"},
      {"no section", {{"query", {{"search", "x"}}}}, "missing field `section`"},
      {"unknown section", {{"query", {{"section", "yesterday"}}}}, "unknown variant `yesterday`"},
      {"section with a capital letter", {{"query", {{"section", "All"}}}}, "unknown variant `All`"},
      {"search of the wrong type", {{"query", {{"section", "all"}, {"search", 5}}}}, "invalid type"},
      {"array of one element", {{"query", nlohmann::json::array({"all"})}}, "invalid length 1"},
      {"query as text", {{"query", "all"}}, "invalid type"},
      {"search of 257 bytes", {{"query", {{"section", "all"}, {"search", std::string(257, ' ')}}}}, kTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(rejection("list_recordings", c.args).find(c.contains), std::string::npos);
  }
  // 256 bytes is the longest text accepted, one less than the refused case above.
  auto fits = invoke("list_recordings", {{"query", {{"section", "all"}, {"search", std::string(256, 'x')}}}});
  EXPECT_TRUE(fits.has_value());
}

TEST_F(LibraryCommands, SearchAnswersHitsAndRefusesLongText) {
  insert_recording("r1", {{"title", "'Quarterly review'"}});
  // The blanks around the word are dropped before matching; otherwise "  review " would not be
  // found in "Quarterly review".
  const auto found = answer("search", {{"query", "  review "}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["recording_id"], "r1");
  // The snippet is the file name of the fixture's default path, /library/r1.mp4, even though the
  // match is in the title.
  EXPECT_EQ(found[0]["snippet"], "r1.mp4");

  EXPECT_EQ(rejection("search", {{"query", std::string(257, 'a')}}), kTooLong);
}

// A blank palette text answers at once, without waiting for the library.
TEST_F(LibraryCommands, BlankSearchDoesNotTouchTheDatabase) {
  // Empties just the core's pointer; the fixture's db_ still holds the library open.
  core_->db.reset();
  auto found = invoke("search", {{"query", " \t "}});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->dump(), "[]");
}

TEST_F(LibraryCommands, GetRecordingAndItsScript) {
  insert_recording("with-script", {{"status", "'deleted'"}});
  insert_recording("no-script");
  exec("INSERT INTO recording_scripts VALUES ('with-script', 'Hello there', 't')");

  const auto recording = answer("get_recording", {{"id", "with-script"}});
  // A recording marked as deleted can still be fetched by its id.
  EXPECT_EQ(recording["status"], "deleted");
  EXPECT_EQ(recording.dump(), database::serialize_recording(*database::recording_by_id(db(), "with-script")));

  auto script = invoke("get_recording_script", {{"id", "with-script"}});
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(*script, "Hello there");
  // A recording without a script is a success with null. An unknown recording is NotFound instead,
  // as the identifier test shows for the same command.
  auto none = invoke("get_recording_script", {{"id", "no-script"}});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->is_null());
}

// A row the reader cannot take answers the library's database error, never a partial result.
TEST_F(LibraryCommands, UnreadableRowAnswersTheDatabaseError) {
  insert_recording("good", {{"title", "'fine match'"}});
  // SQLite's column types are only preferences, so it stores a negative width and a blob in a TEXT
  // column without complaint; the failure comes when the row is read.
  insert_recording("bad", {{"width", "-1"}, {"title", "CAST('bad' AS BLOB)"}});
  // The segment's times are words in REAL columns, which SQLite keeps as text. The segment
  // contains "match", so the search reaches it, while "good" also matches and must not be returned
  // alone.
  exec(
      "INSERT INTO recording_transcripts (recording_id, language, engine, created_at, updated_at) "
      "VALUES ('bad', 'en', 'typed', 't', 't');"
      "INSERT INTO transcript_segments VALUES ('bad', 0, 'soon', 'later', 'a match that starts at no time')");
  const std::string kDatabase = R"({"code":"Database","message":"The library database reported an error."})";

  struct Case {
    const char* command;
    nlohmann::json args;
  };
  const Case cases[] = {
      {"get_recording", {{"id", "bad"}}},
      {"get_recording_script", {{"id", "bad"}}},
      {"list_recordings", {{"query", {{"section", "all"}, {"search", nullptr}}}}},
      {"search", {{"query", "match"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A new capture for each case, so the count below belongs to one command: the page gets the
    // general message and the log gets one error line.
    LogCapture logs;
    EXPECT_EQ(rejection(c.command, c.args), kDatabase);
    EXPECT_EQ(logs.messages_of("kovane_capture_lib::errors").size(), 1u);
  }
}

TEST_F(LibraryCommands, IdentifiersAreCheckedBeforeTheDatabase) {
  struct Case {
    const char* name;
    std::string id;
    std::string answer;
  };
  // The limit is 64 characters: 65 are refused, while 64 pass the check and get as far as the
  // lookup, which answers NotFound. Hyphens are allowed, as "with-script" shows above, but
  // underscores are not.
  const Case cases[] = {
      {"space", "a b", kInvalidIdentifier},
      {"underscore", "a_b", kInvalidIdentifier},
      {"dot", "a.b", kInvalidIdentifier},
      {"empty", "", kInvalidIdentifier},
      {"65 characters", std::string(65, 'a'), kInvalidIdentifier},
      {"non-ASCII letter", "caf\u00e9", kInvalidIdentifier},
      {"quote that would end an SQL text", "x' OR '1'='1", kInvalidIdentifier},
      {"64 characters of an unknown recording", std::string(64, 'a'), kNotFound},
  };
  for (const char* command : {"get_recording", "get_recording_script"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.name);
      LogCapture logs;
      EXPECT_EQ(rejection(command, {{"id", c.id}}), c.answer);
      // Neither a refused identifier nor a missing row counts as a fault of the library, so
      // nothing is logged for them.
      EXPECT_TRUE(logs.lines().empty());
    }
  }
}

}  // namespace
}  // namespace kovane::commands
