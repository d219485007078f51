/*
 * Follows an interrupted recording from its row in recording_sessions to being listed, emptied,
 * refused, recovered or discarded. The fixture pairs such a row with a capture file under a
 * temporary sessions folder; a test then lists or runs a command and reads back the row, the
 * folder and the recorded native calls. Listing is more than a read: it also marks rows whose
 * capture holds nothing as "empty" and clears their folders, so the order of steps within a test
 * matters. A second fixture puts a real media probe behind the native calls, so that recovery
 * fails on actual bytes.
 */
#include "recorder/recovery.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "database/connection.h"
#include "host/core/test_core.h"
#include "host/database/temp_dir.h"
#include "lib/setup.h"
#include "native/media_fixtures.h"
#include "platform/native/invoker.h"
#include "recorder/config_json.h"

namespace kovane::recorder::recovery {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kDisplaySource = R"({"type":"display","display_id":1})";

// add_session lays out folder, file and row together, while insert_row alone serves the tests
// whose path must break that layout: a looping link, a file directly in the sessions folder, or a
// path outside it.
class Recovery : public ::testing::Test {
 protected:
  // A journal row; `capture` is the content of its capture file, none for no file at all.
  fs::path add_session(const std::string& id, std::optional<std::string> capture, const std::string& started_at,
                       std::optional<std::string> last_state = "recording", const std::string& state = "interrupted",
                       const std::string& source_json = kDisplaySource) {
    const fs::path folder = t.core->paths.sessions_dir / id;
    fs::create_directories(folder);
    const fs::path file = folder / "capture.mp4";
    // An empty string and no value are different cases here: "" writes a file of zero bytes,
    // std::nullopt writes none, and the session's folder exists either way. The tree takes paths
    // relative to its root, hence the conversion.
    if (capture) t.tree.write(fs::relative(file, t.tree.root()).string(), *capture);
    insert_row(id, state, last_state, file.string(), source_json, started_at);
    return file;
  }
  // Returns void because ASSERT_TRUE needs a void function, which is why add_session, with a path
  // to return, leaves the insert to it. A failed insert ends only this helper, and the test itself
  // runs on.
  void insert_row(const std::string& id, const std::string& state, std::optional<std::string> last_state,
                  const std::string& temp_path, const std::string& source_json, const std::string& started_at) {
    auto done = t.core->db->with([&](database::Connection& c) {
      return c.execute(
          "INSERT INTO recording_sessions (id, state, last_state, temp_path, source_json, config_json, started_at, "
          "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, '{}', ?6, ?6)",
          id, state, last_state, temp_path, source_json, started_at);
    });
    ASSERT_TRUE(done) << done.error().message;
  }
  // Gives state and error in one string, so a single comparison checks both: "interrupted|" is a
  // row without an error, "discarded|Boom" would be one with it. COALESCE is needed because in SQL
  // joining text with NULL gives NULL, which would lose the state too.
  std::string state_of(const std::string& id) {
    return t.core->db->with([&](database::Connection& c) {
      auto stmt = c.prepare("SELECT state || '|' || COALESCE(error, '') FROM recording_sessions WHERE id = ?1");
      (void)stmt->bind(1, id);
      auto row = stmt->step();
      return row && *row ? stmt->column_text(0) : std::string("<no row>");
    });
  }
  // Calling this is also how the tests trigger the examination of captures, so a state read
  // afterwards can differ from the one inserted. A failed listing is reported and comes back as an
  // empty list.
  std::vector<std::string> listed_ids() {
    auto sessions = list_interrupted_sessions(*t.core);
    EXPECT_TRUE(sessions) << sessions.error().display();
    std::vector<std::string> ids;
    if (sessions) {
      for (const auto& s : *sessions) ids.push_back(s.session_id);
    }
    return ids;
  }
  // Runs the handler to its end before returning, so `call`, a local, outlives the work done on
  // it. The name must be that of a registered command, as the lookup is dereferenced directly.
  commands::CommandResult invoke(const std::string& name, json args = json::object()) {
    commands::Call call(name, std::move(args), t.core);
    return runtime::block_on(commands::find_command(name)->handler(call));
  }

  testing::TestCore t;
};

// A label comes out only when the whole source parses; everything else falls back to "Recording"
// and never to an error, so one bad row can't spoil a list.
TEST(SourceLabel, NamesEachKindOfSource) {
  struct Case {
    const char* source_json;
    const char* label;
  };
  // Area sizes are rounded with halves going up: 1279.5 gives 1280, 719.4 gives 719, and 2.5 gives
  // 3, which rounding to even would make 2. Key order, outer spaces and unknown keys are accepted.
  // Trailing text, a repeated key, a type in the wrong case, a missing field, and a display_id
  // that is negative, written as 1.0 or equal to 4294967296 (one more than 32 bits hold) are not.
  const Case cases[] = {
      {R"({"type":"display","display_id":3})", "Display"},
      {R"({"display_id":3,"type":"window","window_id":7})", "Window"},
      {R"({"type":"area","display_id":1,"rect":{"x":0,"y":0,"width":1280,"height":720}})", "Area 1280×720"},
      {R"({"type":"area","display_id":1,"rect":{"x":0,"y":0,"width":1279.5,"height":719.4}})", "Area 1280×719"},
      {R"({"type":"area","display_id":1,"rect":{"x":0,"y":0,"width":0.4,"height":2.5}})", "Area 0×3"},
      {R"({"type":"camera"})", "Camera"},
      {R"({"type":"camera","camera_id":null})", "Camera"},
      {R"({"type":"device","device_id":"abc"})", "Video capture device"},
      {R"(  {"type":"display","display_id":1,"extra":[1,2]}  )", "Display"},
      {R"({"type":"display","display_id":1} trailing)", "Recording"},
      {R"({"type":"display","display_id":1}{})", "Recording"},
      {R"({"type":"Display","display_id":1})", "Recording"},
      {R"({"display_id":1})", "Recording"},
      {R"({"type":"display","display_id":-1})", "Recording"},
      {R"({"type":"display","display_id":4294967296})", "Recording"},
      {R"({"type":"display","display_id":1.0})", "Recording"},
      {R"({"type":"display","display_id":1,"display_id":2})", "Recording"},
      {R"({"type":"area","display_id":1,"rect":{"x":0,"y":0,"width":10}})", "Recording"},
      {R"({"type":"device"})", "Recording"},
      {"", "Recording"},
      {"not json", "Recording"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source_json);
    EXPECT_EQ(source_label_of(c.source_json), c.label);
  }
}

// The upper edge of the identifier's range: 4294967295 is the largest 32-bit value and must be
// read unchanged, while the label cases above reject the next one. Rect sides written as integers
// must be taken as doubles too.
TEST(CaptureSourceReader, ReadsTheLargestDisplayIdentifierAndIntegerRects) {
  auto display = deserialize_capture_source(R"({"type":"display","display_id":4294967295})");
  ASSERT_TRUE(display) << display.error();
  EXPECT_EQ(display->display_id, 4294967295u);
  auto area = deserialize_capture_source(R"({"type":"area","display_id":2,"rect":{"x":1,"y":2,"width":3,"height":4}})");
  ASSERT_TRUE(area) << area.error();
  EXPECT_EQ(area->type, CaptureSource::Type::Area);
  EXPECT_DOUBLE_EQ(area->rect.height, 4.0);
}

// The rows go in oldest first, so the expected order can't come from insertion. The "done" row is
// the newest but completed, and must be left out.
TEST_F(Recovery, ListsNewestFirstWithTheirFacts) {
  // Stored without a last state, this row is still listed with "recording".
  add_session("older", "12345", "2026-01-01T10:00:00.000Z", std::nullopt);
  add_session("newer", "abc", "2026-01-02T10:00:00.000Z", "paused", "interrupted",
              R"({"type":"area","display_id":1,"rect":{"x":0,"y":0,"width":800,"height":600}})");
  add_session("done", "xyz", "2026-01-03T10:00:00.000Z", std::nullopt, "completed");

  auto sessions = list_interrupted_sessions(*t.core);
  ASSERT_TRUE(sessions) << sessions.error().display();
  // Converting to plain json drops the key order, so the comparison below checks values only.
  const json listed = write_recoverable_sessions_json<nlohmann::ordered_json>(*sessions);
  const json expected = json::array({
      {{"session_id", "newer"},
       {"temp_path", (t.core->paths.sessions_dir / "newer" / "capture.mp4").string()},
       {"file_size", 3},
       {"started_at", "2026-01-02T10:00:00.000Z"},
       {"last_state", "paused"},
       {"source_label", "Area 800×600"}},
      {{"session_id", "older"},
       {"temp_path", (t.core->paths.sessions_dir / "older" / "capture.mp4").string()},
       {"file_size", 5},
       {"started_at", "2026-01-01T10:00:00.000Z"},
       {"last_state", "recording"},
       {"source_label", "Display"}},
  });
  EXPECT_EQ(listed, expected);
  // Key order is checked on the text instead: in `[{"session_id":...` the first object starts at
  // index 1, right after the bracket, and is found there only if session_id is its first key.
  EXPECT_EQ(write_recoverable_sessions_json<nlohmann::ordered_json>(*sessions).dump().find("{\"session_id\":"), 1u);
}

// Three ways to hold nothing: no file, a file of zero bytes, and such a file beside a cursor
// track. All become "empty", but a folder goes only when nothing else is left in it, so the track
// and its folder survive while the empty capture is removed.
TEST_F(Recovery, EmptiesSessionsWhoseCaptureHoldsNothing) {
  const auto missing = add_session("missing", std::nullopt, "2026-01-01T10:00:00.000Z");
  const auto zero = add_session("zero", "", "2026-01-02T10:00:00.000Z");
  const auto with_track = add_session("track", "", "2026-01-03T10:00:00.000Z");
  t.tree.write(fs::relative(with_track.parent_path() / "cursor.jsonl", t.tree.root()).string(), "{}");

  EXPECT_TRUE(listed_ids().empty());
  for (const char* id : {"missing", "zero", "track"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(state_of(id), "empty|");
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  EXPECT_FALSE(fs::exists(zero.parent_path()));
  EXPECT_FALSE(fs::exists(with_track));
  EXPECT_TRUE(fs::exists(with_track.parent_path() / "cursor.jsonl"));
  EXPECT_TRUE(fs::is_directory(t.core->paths.sessions_dir));

  // An emptied session is gone for good.
  auto discarded = invoke("discard_session", {{"session_id", "missing"}});
  // Discarding takes only interrupted rows, so the emptied one answers NotFound although it is
  // still in the table.
  ASSERT_FALSE(discarded);
  EXPECT_EQ(json::parse(discarded.error().json_text)["code"], "NotFound");
}

// A capture that cannot be examined now (here a link that loops) may come back: it is neither
// offered nor given up.
TEST_F(Recovery, LeavesACaptureThatIsOnlyOutOfReachForLater) {
  const fs::path folder = t.core->paths.sessions_dir / "loop";
  fs::create_directories(folder);
  // The link points to itself, so resolving it fails with an error other than "no such file".
  // Treating that error as a missing file would empty the session.
  fs::create_symlink(folder / "capture.mp4", folder / "capture.mp4");
  insert_row("loop", "interrupted", "recording", (folder / "capture.mp4").string(), kDisplaySource,
             "2026-01-01T10:00:00.000Z");
  EXPECT_TRUE(listed_ids().empty());
  EXPECT_EQ(state_of("loop"), "interrupted|");
  // symlink_status looks at the link itself; a plain exists on the path would follow the loop and
  // throw.
  EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "capture.mp4")));
}

// The capture's parent is the sessions folder itself here, so the clean-up that removes an emptied
// session's folder would take the root of all sessions with it. The row is still marked "empty".
TEST_F(Recovery, KeepsTheSessionsFolderWhenACaptureLayDirectlyInIt) {
  const auto capture = t.core->paths.sessions_dir / "capture.mp4";
  insert_row("loose", "interrupted", "recording", capture.string(), kDisplaySource, "2026-01-01T10:00:00.000Z");
  EXPECT_TRUE(listed_ids().empty());
  EXPECT_EQ(state_of("loose"), "empty|");
  EXPECT_TRUE(fs::is_directory(t.core->paths.sessions_dir));
}

// The check has to come before any look at the content: the outside file has zero bytes and would
// otherwise be deleted as an empty capture. The "climbing" path begins with the sessions folder
// but leaves it through "..", so comparing the raw beginning of the path is not enough. Both rows
// keep their state.
TEST_F(Recovery, SkipsRowsOutsideTheSessionsFolderForGood) {
  const auto outside = t.tree.write("elsewhere/capture.mp4", "");
  insert_row("outside", "interrupted", "recording", outside.string(), kDisplaySource, "2026-01-01T10:00:00.000Z");
  insert_row("climbing", "interrupted", "recording", (t.core->paths.sessions_dir / ".." / "capture.mp4").string(),
             kDisplaySource, "2026-01-01T10:00:00.000Z");

  EXPECT_TRUE(listed_ids().empty());
  EXPECT_EQ(state_of("outside"), "interrupted|");
  EXPECT_EQ(state_of("climbing"), "interrupted|");
  EXPECT_TRUE(fs::exists(outside));

  auto discarded = invoke("discard_session", {{"session_id", "outside"}});
  ASSERT_FALSE(discarded);
  EXPECT_EQ(json::parse(discarded.error().json_text),
            json({{"code", "InvalidPath"},
                  {"message", "That unfinished recording is not stored in kovane capture's folder."}}));
}

// "running" has no capture file, so examining it would empty it at once. That makes its unchanged
// "interrupted|" proof that the listing skipped it in each of the three active states.
TEST_F(Recovery, LeavesTheRunningSessionAlone) {
  add_session("running", std::nullopt, "2026-01-02T10:00:00.000Z");
  add_session("other", "data", "2026-01-01T10:00:00.000Z");
  for (auto state : {RecorderState::Recording, RecorderState::Preparing, RecorderState::Recovering}) {
    SCOPED_TRACE(std::string(wire_name(state)));
    t.start_session("running", state);
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"other"});
    EXPECT_EQ(state_of("running"), "interrupted|");
  }
  // Once the recorder rests, the same row is examined like any other.
  t.start_session("running", RecorderState::Completed);
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"other"});
  EXPECT_EQ(state_of("running"), "empty|");
}

// A row in another state and no row at all give the same code and message, so callers can't tell
// the two apart.
TEST_F(Recovery, LoadingRefusesRowsThatAreNotInterrupted) {
  add_session("live", "data", "2026-01-01T10:00:00.000Z", std::nullopt, "recording");
  for (const char* id : {"live", "absent"}) {
    SCOPED_TRACE(id);
    auto loaded = load_session(*t.core, id);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, AppErrorCode::NotFound);
    EXPECT_EQ(loaded.error().message, "The unfinished recording could not be found.");
  }
}

// Only the capture file is handed to the Trash, by its own path and not its folder's, which is how
// the keystrokes track beside it stays.
TEST_F(Recovery, DiscardMovesTheCaptureToTheTrashAndKeepsSideTracks) {
  const auto capture = add_session("S1", "frames", "2026-01-01T10:00:00.000Z");
  t.tree.write(fs::relative(capture.parent_path() / "keystrokes.jsonl", t.tree.root()).string(), "{}");

  auto discarded = invoke("discard_session", {{"session_id", "S1"}});
  ASSERT_TRUE(discarded) << discarded.error().json_text;
  EXPECT_EQ(*discarded, nullptr);
  const auto trash = t.native->calls_of("move_to_trash");
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0].params, json({{"path", capture.string()}}));
  EXPECT_EQ(state_of("S1"), "discarded|");
  EXPECT_TRUE(fs::exists(capture.parent_path() / "keystrokes.jsonl"));
}

// With no file to move, the Trash must not be called at all, and the folder left with nothing in
// it is removed.
TEST_F(Recovery, DiscardWithoutACaptureStillDiscards) {
  const auto capture = add_session("S2", std::nullopt, "2026-01-01T10:00:00.000Z");
  auto discarded = invoke("discard_session", {{"session_id", "S2"}});
  ASSERT_TRUE(discarded) << discarded.error().json_text;
  EXPECT_TRUE(t.native->calls_of("move_to_trash").empty());
  EXPECT_EQ(state_of("S2"), "discarded|");
  EXPECT_FALSE(fs::exists(capture.parent_path()));
}

// The Trash comes before the row is changed: when it refuses, its error reaches the caller as it
// is, the row stays "interrupted" and the session can still be discarded later.
TEST_F(Recovery, DiscardStopsWhenTheTrashRefuses) {
  const auto capture = add_session("S3", "frames", "2026-01-01T10:00:00.000Z");
  t.native->answer("move_to_trash", std::unexpected(AppError::make(AppErrorCode::Io, "The Trash is full.")));
  auto discarded = invoke("discard_session", {{"session_id", "S3"}});
  ASSERT_FALSE(discarded);
  EXPECT_EQ(json::parse(discarded.error().json_text), json({{"code", "Io"}, {"message", "The Trash is full."}}));
  EXPECT_EQ(state_of("S3"), "interrupted|");
  EXPECT_TRUE(fs::exists(capture));
}

TEST_F(Recovery, DiscardRefusesBadIdentifiersBeforeTakingTheLock) {
  auto guard = t.core->recorder->operation_lock().try_lock();  // a held lock would make a late check hang
  ASSERT_TRUE(guard);
  struct Case {
    json args;
    std::string rejection;
  };
  // A malformed identifier is rejected with a JSON object holding code and message, a missing key
  // with a bare JSON string. The cases compare the raw text, so that difference counts.
  const Case cases[] = {
      {{{"session_id", "a/b"}}, R"({"code":"InvalidRequest","message":"Invalid identifier."})"},
      {{{"session_id", std::string(65, 'a')}}, R"({"code":"InvalidRequest","message":"Invalid identifier."})"},
      {{{"session_id", ""}}, R"({"code":"InvalidRequest","message":"Invalid identifier."})"},
      {json::object(),
       R"("invalid args `session_id` for command `discard_session`: command discard_session missing required key session_id")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto result = invoke("discard_session", c.args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().json_text, c.rejection);
  }
  EXPECT_TRUE(t.native->calls().empty());
}

// A capture the engine began but never gave a fragment: the movie's header and index (ftyp,
// moov) and the room kept for the index (free), nothing playable.
std::string header_only_capture(const fs::path& scratch) {
  const fs::path made = scratch / "header.mp4";
  if (!native::testing::runFfmpeg(
          "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=sample_rate=48000 -frames:v 0 -t 0 "
          "-c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +frag_keyframe+empty_moov+default_base_moof -f mp4 '" +
          made.string() + "'")) {
    // An empty result stands for a failed ffmpeg run; the test's ASSERT_FALSE on an empty capture
    // turns it into a failure.
    return {};
  }
  std::ifstream in(made, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string kept;
  // Walks the top-level MP4 boxes. Each starts with its size, four bytes with the highest first
  // and the eight header bytes included, then a four-letter type. Size bytes 00 00 00 1C mean 28,
  // so the next box starts 28 bytes further on.
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    // The step through unsigned char matters where char is signed: a byte 0x80 would otherwise
    // widen to 0xFFFFFF80 and spoil the size.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::uint32_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    const std::string type = bytes.substr(at + 4, 4);
    // A size below 8 can't even cover the header, and 0 would keep `at` in place forever. A box
    // reaching past the end stops the walk as well.
    if (size < 8 || at + size > bytes.size()) break;
    if (type == "ftyp" || type == "moov") kept += bytes.substr(at, size);
    at += size;
  }
  std::string room(1024, '\0');
  room[2] = 0x04;  // a free box of 1024 bytes
  room.replace(4, 4, "free");
  return kept + room;
}

// The probe is the real native layer's; the Trash is recorded.
class ProbingInvoker : public kovane::testing::RecordingInvoker {
 public:
  // Each call is recorded first, including the probe, so calls_of counts them all. Only then is
  // the recorded answer for probe_media replaced by the real one.
  AppResult<json> invoke(std::string_view method, const json& params) const override {
    auto recorded = RecordingInvoker::invoke(method, params);
    return method == "probe_media" ? native::invoke_sync(method, params) : recorded;
  }
};

class UnplayableRecovery : public Recovery {
 protected:
  // Members are initialised before the constructor's body runs, so `native` is ready when it is
  // handed to the core. Tests on this fixture must count calls on this `native`, not on
  // `t.native`.
  UnplayableRecovery() { t.core->native = native; }
  std::shared_ptr<ProbingInvoker> native = std::make_shared<ProbingInvoker>();
};

// A capture with nothing to play is never given up on its own: the recovery fails, the capture
// stays where it was, the session is offered again, also after the next start, until the user
// discards it.
TEST_F(UnplayableRecovery, ACaptureWithNoPlayableVideoStaysInterruptedUntilTheUserDiscardsIt) {
  struct Case {
    const char* name;
    std::string capture;
    const char* message;
  };
  const Case cases[] = {
      {"the header of a capture killed before its first fragment", header_only_capture(t.tree.root()),
       "The unfinished recording doesn't contain any playable video."},
      {"bytes no reader takes for a movie", "not a movie, only these bytes",
       "The unfinished recording couldn't be read. It may not contain a complete video segment."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.capture.empty());
    // The identifier follows from the content: the text starting with "not" becomes S2, the
    // header-only movie S1.
    const std::string id = c.capture.starts_with("not") ? "S2" : "S1";
    const auto capture = add_session(id, c.capture, "2026-01-01T10:00:00.000Z");
    // Both cases share one invoker, so its count carries over: 0 before the first case, 1 before
    // the second.
    const auto trashed = native->calls_of("move_to_trash").size();
    ASSERT_EQ(listed_ids(), std::vector<std::string>{id});

    // The second attempt shows that the first changed nothing it depends on: same message, same
    // bytes, and a recorder back at Idle.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto recovered = invoke("recover_session", {{"session_id", id}});
      ASSERT_FALSE(recovered);
      EXPECT_EQ(json::parse(recovered.error().json_text), json({{"code", "RecoveryFailed"}, {"message", c.message}}));
      // The reason is stored in the row while its state stays "interrupted", and discarding later
      // keeps that reason.
      EXPECT_EQ(state_of(id), std::string("interrupted|") + c.message);
      EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Idle);
      EXPECT_EQ(kovane::testing::read_bytes(capture), c.capture);
      EXPECT_EQ(native->calls_of("move_to_trash").size(), trashed);
      // The next start leaves it as it is.
      ASSERT_TRUE(mark_interrupted_sessions(t.core));
      EXPECT_EQ(listed_ids(), std::vector<std::string>{id});
    }

    auto discarded = invoke("discard_session", {{"session_id", id}});
    ASSERT_TRUE(discarded) << discarded.error().json_text;
    EXPECT_EQ(native->calls_of("move_to_trash").size(), trashed + 1);
    EXPECT_EQ(state_of(id), std::string("discarded|") + c.message);
    EXPECT_TRUE(listed_ids().empty());
  }
}

// The command answers the page with each session's keys in their fixed order.
TEST_F(Recovery, ListCommandAnswersInTheFixedKeyOrder) {
  auto listed = invoke("list_recoverable_sessions");
  ASSERT_TRUE(listed) << listed.error().json_text;
  EXPECT_EQ(commands::result_text(*listed), "[]");

  const auto capture = add_session("S1", "abc", "2026-01-02T10:00:00.000Z", std::nullopt);
  listed = invoke("list_recoverable_sessions");
  ASSERT_TRUE(listed) << listed.error().json_text;
  // Comparing the full text covers key order and spacing. The path is inserted as it is, so it
  // must hold no character that JSON would escape.
  EXPECT_EQ(commands::result_text(*listed),
            R"([{"session_id":"S1","temp_path":")" + capture.string() +
                R"(","file_size":3,"started_at":"2026-01-02T10:00:00.000Z","last_state":"recording",)"
                R"("source_label":"Display"}])");
}

}  // namespace
}  // namespace kovane::recorder::recovery
