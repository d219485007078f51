#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/base64.h"
#include "core/library_deletion.h"
#include "core/recording_locks.h"
#include "database/annotations.h"
#include "database/trash_journal.h"
#include "host/core/test_core.h"
#include "host/support/test_pictures.h"
#include "native/claimed_pictures.h"
#include "platform/image/ImageCodec.h"
#include "platform/native/invoker.h"
#include "screenshots/edit.h"
#include "screenshots/store.h"
#include "video/thumbnails.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sends the file and picture methods to the real native layer and records everything else (the
// clipboard, panels and dialogs want a desktop session).
class PartlyRealInvoker : public kovane::testing::RecordingInvoker {
 public:
  // A call is answered by the recorder if its method is not in the real set or has been scripted.
  // Otherwise it is recorded and then carried out. Either way it can be counted with `calls_of`.
  AppResult<json> invoke(std::string_view method, const json& params) const override {
    static const std::set<std::string_view> kReal{"move_to_trash", "image_thumbnail", "generate_thumbnail", "read_text",
                                                  "probe_media",   "image_as_png",    "probe_image"};
    // Runs before the scripted check, so the hook fires for refused moves to the Trash too.
    if (method == "move_to_trash" && before_trash) before_trash();
    if (!kReal.contains(method) || scripted(method)) return kovane::testing::RecordingInvoker::invoke(method, params);
    (void)kovane::testing::RecordingInvoker::invoke(method, params);  // recorded too
    return native::NativeLayer().invoke(method, params);
  }
  // Called as a move to the Trash begins, before the file moves.
  std::function<void()> before_trash;
  // Use this rather than `answer` for a method in the real set: `answer` alone stores a reply, but
  // the call would still go to the real layer. A scripted method stays scripted for the rest of
  // the test.
  void script(std::string method, AppResult<json> reply) {
    // The name is copied into the set first, because the next line moves it away.
    scripted_.insert(method);
    answer(std::move(method), std::move(reply));
  }

 private:
  // The set has no transparent comparator, so the view has to become a string before the lookup.
  bool scripted(std::string_view method) const { return scripted_.contains(std::string(method)); }
  std::set<std::string> scripted_;
};

using kovane::testing::png_bytes;

// The Trash the test script gives this process (XDG_DATA_HOME points into its scratch tree).
fs::path trash_files() {
  // Without the variable the data folder is `.local/share` in the home folder, as the XDG base
  // directory rules have it. HOME must then be set, since a path cannot be built from a null
  // pointer.
  const char* data = std::getenv("XDG_DATA_HOME");
  const fs::path base = data != nullptr ? fs::path(data) : fs::path(std::getenv("HOME")) / ".local/share";
  return base / "Trash" / "files";
}

// Gives each test its own library, screenshot folder and invoker. The invoker is installed in the
// core before any command runs.
class Catalogue : public ::testing::Test {
 protected:
  Catalogue() {
    t.core->native = native;
    t.edit_settings([&](settings::Settings& s) { s.storage.screenshots_dir = (t.tree / "Shots").string(); });
    fs::create_directories(t.tree / "Shots");
    for (const auto* dir :
         {&t.core->paths.cursor_tracks_dir, &t.core->paths.keystroke_tracks_dir, &t.core->paths.clean_captures_dir}) {
      fs::create_directories(*dir);
    }
  }

  CommandResult invoke(const std::string& name, json args = json::object()) {
    Call call(name, std::move(args), t.core);
    // The handler may return text written in advance instead of a JSON tree. Parsing that text
    // again lets tests index the reply, and checks the same bytes the page would get.
    auto result = runtime::block_on(find_command(name)->handler(call));
    // Read back as the page reads the reply.
    if (result) *result = nlohmann::json::parse(result_text(*result));
    return result;
  }
  // If the command unexpectedly succeeds, this records a failure and returns null, so the caller's
  // comparison fails as well instead of reading an error that isn't there. The dump is evaluated
  // just in that case, when a value exists.
  json error_of(const CommandResult& result) {
    EXPECT_FALSE(result.has_value()) << result->dump();
    return result ? json() : json::parse(result.error().json_text);
  }
  static json error(const char* code, const char* message) { return {{"code", code}, {"message", message}}; }
  // Compares the whole payload, so an event with any further key would not count. The comparison
  // adds 0 or 1.
  std::size_t changes(std::string_view kind) {
    std::size_t n = 0;
    for (const auto& e : t.host->events_named("library://changed")) n += e.payload == json{{"kind", kind}};
    return n;
  }

  // The extra columns and values are pasted into the statement: both must start with a comma and
  // be in the same order, and text values bring their own quotes. The title holds a colon and a
  // slash on purpose, for the test of suggested file names.
  void add_recording(const std::string& id, const std::string& file, const std::string& extra_columns = "",
                     const std::string& extra_values = "") {
    t.sql("INSERT INTO recordings (id, file_path, title, created_at, updated_at, status" + extra_columns +
          ") VALUES ('" + id + "', '" + file +
          "', 'Q3: plan/notes', '2026-01-01T00:00:00.000Z', "
          "'2026-01-01T00:00:00.000Z', 'completed'" +
          extra_values + ")");
  }
  // `thumbnail` is an SQL expression, not plain text: the default is a bare NULL, and a path must
  // be passed with its quotes. The other strings are quoted here and so must hold no single quote.
  void add_screenshot(const std::string& id, const std::string& file, const std::string& format = "png",
                      const std::string& thumbnail = "NULL", const std::string& title = "Shot") {
    t.sql(
        "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, "
        "created_at) VALUES ('" +
        id + "', '" + file + "', '" + title + "', 4, 3, 10, '" + format + "', " + thumbnail +
        ", '2026-01-01T00:00:00.000Z')");
  }
  // Screen recording granted and a screenshot service, as a desktop session has them.
  void allow_screenshots() {
    // This method is outside the real set, so a plain `answer` is enough.
    native->answer("check_permissions", json{{"screen_recording", "granted"},
                                             {"microphone", "granted"},
                                             {"camera", "granted"},
                                             {"input_monitoring", "granted"}});
    native::SystemInfo info;
    info.supports_screenshot_manager = true;
    t.core->system->set(info);
  }
  // For rows known to exist: the reply is dereferenced without a check.
  json recording(const std::string& id) { return json::parse(result_text(*invoke("get_recording", {{"id", id}}))); }

  kovane::testing::TestCore t;
  // The member shares its name with the `native` namespace. Both work in the tests, because a name
  // before `::` is looked up among namespaces, types and templates alone.
  std::shared_ptr<PartlyRealInvoker> native = std::make_shared<PartlyRealInvoker>();
};

TEST_F(Catalogue, RenameCleansTheTitleAndCountsCharacters) {
  add_recording("rec-1", (t.tree / "a.mp4").string());
  const std::string e200 = [] {
    std::string s;
    // Each letter takes two bytes in UTF-8, so the 200 letters are 400 bytes. A limit counted in
    // bytes would refuse this title.
    for (int i = 0; i < 200; ++i) s += "\xC3\xA9";
    return s;
  }();
  struct Case {
    const char* name;
    std::string title;
    std::optional<std::string> stored;  // none: refused
  };
  // Control characters vanish from the middle of a title as well as from its ends, so a bell
  // inside Demo leaves Demo. Length is judged after trimming: spaces alone, ordinary or no-break,
  // leave nothing and are refused.
  const Case cases[] = {
      {"spaces around", "  Demo take  ", "Demo take"},
      {"tab and line feed", "\tDemo\n", "Demo"},
      {"bell inside", "De\x07mo", "Demo"},
      {"200 accented letters", e200, e200},
      {"201 accented letters", e200 + "\xC3\xA9", std::nullopt},
      {"spaces only", "    ", std::nullopt},
      {"no-break spaces only", "\xC2\xA0\xC2\xA0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto renamed = invoke("rename_recording", {{"id", "rec-1"}, {"title", c.title}});
    if (c.stored) {
      ASSERT_TRUE(renamed) << renamed.error().json_text;
      EXPECT_EQ((*renamed)["title"], *c.stored);
    } else {
      EXPECT_EQ(error_of(renamed), error("InvalidRequest", "Titles must be between 1 and 200 characters."));
    }
  }
  // Four of the seven titles are accepted, and each accepted rename announces one change. The
  // refusals below must leave this number as it is.
  EXPECT_EQ(changes("recordings"), 4u);
  EXPECT_EQ(error_of(invoke("rename_recording", {{"id", "nobody"}, {"title", "x"}})),
            error("NotFound", "The recording could not be found."));
  EXPECT_EQ(error_of(invoke("rename_recording", {{"id", "a_b"}, {"title", "x"}})),
            error("InvalidRequest", "Invalid identifier."));
  // A null title is refused while the arguments are read or checked; it does not clear the title.
  EXPECT_FALSE(invoke("rename_recording", {{"id", "rec-1"}, {"title", nullptr}}));
  EXPECT_EQ(changes("recordings"), 4u);
}

// Setting true twice still writes and announces twice. Three calls therefore give three changes,
// and after each the update time differs from the inserted one.
TEST_F(Catalogue, FavouriteRewritesEvenTheSameValue) {
  add_recording("rec-1", (t.tree / "a.mp4").string());
  for (bool favorite : {true, true, false}) {
    auto marked = invoke("set_recording_favorite", {{"id", "rec-1"}, {"favorite", favorite}});
    ASSERT_TRUE(marked);
    EXPECT_EQ((*marked)["favorite"], favorite);
    EXPECT_NE((*marked)["updated_at"], "2026-01-01T00:00:00.000Z");
  }
  EXPECT_EQ(changes("recordings"), 3u);
  // The flag must be a JSON boolean; the number 1 is not taken for true.
  EXPECT_FALSE(invoke("set_recording_favorite", {{"id", "rec-1"}, {"favorite", 1}}));
}

TEST_F(Catalogue, DeleteTrashesTheFileAndRemovesOnlyItsOwnSideFiles) {
  const auto& p = t.core->paths;
  // The scratch tree's name is part of the file name, so the file keeps that name in the Trash,
  // where files from different tests and folders come together.
  const fs::path movie = t.tree.write("Movies/take-" + t.tree.root().filename().string() + ".mp4", "movie");
  const fs::path thumb = t.tree.write("cache/thumbnails/rec-1.jpg");
  const fs::path cursor = t.tree.write("data/cursor-tracks/rec-1.jsonl");
  const fs::path clean = t.tree.write("data/clean-captures/rec-1.mp4");
  const fs::path screen = t.tree.write("data/camera-tracks/rec-1/screen.mp4");
  const fs::path camera = t.tree.write("data/camera-tracks/rec-1/camera.mp4");
  // A damaged row naming files outside the program's folders: they must stay.
  const fs::path precious = t.tree.write("Documents/precious.txt");
  // The side files above are written by relative names. This confirms that the thumbnail one lies
  // in the folder the core treats as its own, without which its deletion would prove nothing.
  ASSERT_EQ(p.thumbnails_dir, t.tree / "cache/thumbnails");
  // The camera track is a JSON object stored as text in its column, which is why its quotes are
  // escaped inside the SQL string.
  add_recording("rec-1", movie.string(), ", thumbnail_path, cursor_track_path, raw_file_path, camera_track",
                ", '" + thumb.string() + "', '" + cursor.string() + "', '" + clean.string() +
                    "', '{\"screen_path\":\"" + screen.string() + "\",\"camera_path\":\"" + camera.string() +
                    "\",\"width\":320,\"height\":240,\"mirror\":false,\"position\":\"bottom_right\",\"shape\":"
                    "\"circle\",\"size\":\"medium\"}'");
  // This row points both its thumbnail and its raw file at a document outside the program's
  // folders, and its own movie does not exist.
  add_recording("rec-2", (t.tree / "gone.mp4").string(), ", thumbnail_path, raw_file_path",
                ", '" + precious.string() + "', '" + precious.string() + "'");

  ASSERT_TRUE(invoke("delete_recording", {{"id", "rec-1"}}));
  EXPECT_FALSE(fs::exists(movie));
  EXPECT_TRUE(fs::exists(trash_files() / movie.filename()));
  fs::remove(trash_files() / movie.filename());
  // The last entry is the recording's own folder of camera tracks, which must go once its two
  // files have. The folder above it is shared between recordings and stays.
  for (const auto& gone : {thumb, cursor, clean, screen, camera, screen.parent_path()}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(p.camera_tracks_dir));

  // Its file is already gone: no Trash call, and the outside file stays.
  const std::size_t trash_calls = native->calls_of("move_to_trash").size();
  ASSERT_TRUE(invoke("delete_recording", {{"id", "rec-2"}}));
  EXPECT_EQ(native->calls_of("move_to_trash").size(), trash_calls);
  EXPECT_TRUE(fs::exists(precious));
  // One change for each delete, including the one whose file was already missing.
  EXPECT_EQ(changes("recordings"), 2u);
  EXPECT_EQ(error_of(invoke("get_recording", {{"id", "rec-2"}})), error("NotFound", "The item could not be found."));
}

// Stands in for a rewrite in progress. It takes the lock, reports that through `held`, and then
// blocks its thread until released; the guard gives the lock back when the coroutine ends. Because
// it blocks instead of suspending, it needs a thread of its own.
runtime::Task<void> hold_lock(CoreRef core, std::string id, std::promise<void>& held,
                              std::shared_future<void> release) {
  auto guard = co_await core->recording_locks->lock(std::move(id));
  held.set_value();
  release.wait();
}

// While its file is being rewritten (the recording's lock held), a hand-out or a delete of it
// waits and touches nothing; once the rewrite is done it goes ahead.
TEST_F(Catalogue, HandOutsAndDeletesWaitForTheRecordingsLock) {
  using namespace std::chrono_literals;
  struct Case {
    const char* command;
    const char* id;
    const char* native_method;
  };
  for (const Case c : {Case{"copy_recording", "rec-copy", "copy_file_to_clipboard"},
                       Case{"delete_recording", "rec-delete", "move_to_trash"}}) {
    SCOPED_TRACE(c.command);
    // The command is part of the name because both cases write into the same scratch tree.
    const fs::path movie =
        t.tree.write("Movies/locked-" + t.tree.root().filename().string() + "-" + c.command + ".mp4", "movie");
    add_recording(c.id, movie.string());
    std::promise<void> held;
    std::promise<void> release;
    // The lambda refers to locals of this loop pass, so the thread must be joined before the pass
    // ends.
    std::thread rewrite([&] { runtime::block_on(hold_lock(t.core, c.id, held, release.get_future().share())); });
    // Waits until the lock is really held. Without this the command could take the lock first, and
    // the test would no longer show any waiting.
    held.get_future().wait();

    auto done = std::async(std::launch::async, [&] { return invoke(c.command, {{"id", c.id}}); });
    // A timeout is the wanted result: the command is still waiting after 300 ms. The two checks
    // below then show that it has neither called the native method nor touched the file.
    EXPECT_EQ(done.wait_for(300ms), std::future_status::timeout);
    EXPECT_TRUE(native->calls_of(c.native_method).empty());
    EXPECT_TRUE(fs::exists(movie));

    // Must come before `get`, which would otherwise wait for a command that is itself waiting for
    // the lock.
    release.set_value();
    rewrite.join();
    EXPECT_TRUE(done.get());
    EXPECT_EQ(native->calls_of(c.native_method).size(), 1u);
    // After the copy there is nothing of that name in the Trash. Removing a path that doesn't
    // exist returns false and is no error, so one line serves both cases.
    fs::remove(trash_files() / movie.filename());
  }
}

// The move to the Trash decides the whole delete. When it is refused, its code and message reach
// the page unchanged, and the movie, thumbnail and row stay, with no change announced.
TEST_F(Catalogue, ARefusedTrashKeepsEverything) {
  const fs::path movie = t.tree.write("Movies/kept.mp4", "movie");
  const fs::path thumb = t.tree.write("cache/thumbnails/rec-1.jpg");
  add_recording("rec-1", movie.string(), ", thumbnail_path", ", '" + thumb.string() + "'");
  native->script("move_to_trash", std::unexpected(AppError::make(
                                      AppErrorCode::Io, "The item could not be moved to the Trash: no Trash here")));
  EXPECT_EQ(error_of(invoke("delete_recording", {{"id", "rec-1"}})),
            error("Io", "The item could not be moved to the Trash: no Trash here"));
  EXPECT_TRUE(fs::exists(movie));
  EXPECT_TRUE(fs::exists(thumb));
  EXPECT_TRUE(invoke("get_recording", {{"id", "rec-1"}}));
  EXPECT_EQ(changes("recordings"), 0u);
}

// The Trash step of a delete is journalled before the file moves and the journal entry leaves
// with the row, so the library never keeps a row whose file it sent away.
TEST_F(Catalogue, TheTrashStepIsJournalledUntilTheRowHasGone) {
  const fs::path movie = t.tree.write("Movies/journalled-" + t.tree.root().filename().string() + ".mp4", "movie");
  const fs::path shot = t.tree.write("Shots/journalled-" + t.tree.root().filename().string() + ".png", "shot");
  add_recording("rec-1", movie.string());
  add_screenshot("s-1", shot.string());
  std::vector<std::size_t> pending_at_trash;
  // Reads the journal at the moment the move begins, the one point at which the entry can be seen
  // from outside the command.
  native->before_trash = [&] { pending_at_trash.push_back(database::pending_trash(*t.core->db)->size()); };

  ASSERT_TRUE(invoke("delete_recording", {{"id", "rec-1"}}));
  ASSERT_TRUE(invoke("delete_screenshot", {{"id", "s-1"}}));
  // The second 1 also shows that the recording's entry had left before the screenshot's delete
  // began; otherwise it would be 2.
  EXPECT_EQ(pending_at_trash, (std::vector<std::size_t>{1, 1}));
  EXPECT_TRUE(database::pending_trash(*t.core->db)->empty());
  fs::remove(trash_files() / movie.filename());
  fs::remove(trash_files() / shot.filename());

  // A refused Trash leaves no entry behind.
  const fs::path kept = t.tree.write("Movies/refused.mp4", "movie");
  add_recording("rec-2", kept.string());
  // The hook is still set and adds another value during this delete, but the list was compared
  // above, so that has no effect.
  native->script("move_to_trash", std::unexpected(AppError::make(AppErrorCode::Io, "No Trash here.")));
  EXPECT_FALSE(invoke("delete_recording", {{"id", "rec-2"}}));
  EXPECT_TRUE(database::pending_trash(*t.core->db)->empty());
  EXPECT_TRUE(invoke("get_recording", {{"id", "rec-2"}}));
}

// What a process killed during a delete leaves, as the next start settles it: the file already
// gone takes its row and side files with it; a file still in place keeps its item.
TEST_F(Catalogue, DeletionsCutShortAreSettledAtTheNextStart) {
  struct Case {
    const char* name;
    database::TrashItem kind;
    bool file_moved;
  };
  const Case cases[] = {
      {"recording, killed after the Trash", database::TrashItem::Recording, true},
      {"recording, killed before the Trash", database::TrashItem::Recording, false},
      {"screenshot, killed after the Trash", database::TrashItem::Screenshot, true},
      {"screenshot, killed before the Trash", database::TrashItem::Screenshot, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "item-" + std::to_string(++n);
    const bool recording = c.kind == database::TrashItem::Recording;
    const fs::path file = t.tree.write((recording ? "Movies/" : "Shots/") + id, "data");
    const fs::path thumb = t.tree.write("cache/thumbnails/" + id + ".jpg");
    if (recording) {
      add_recording(id, file.string(), ", thumbnail_path", ", '" + thumb.string() + "'");
    } else {
      add_screenshot(id, file.string(), "png", "'" + thumb.string() + "'");
    }
    // Written by hand in place of the command, this is the state between journalling the delete
    // and removing the row.
    ASSERT_TRUE(database::journal_trash(*t.core->db, c.kind, id, file.string()));
    // Moving the file aside within the tree is enough to stand for a finished Trash step: what
    // counts is that the journalled path no longer exists.
    if (c.file_moved) fs::rename(file, t.tree / (id + ".trashed"));

    settle_interrupted_deletions(*t.core);

    EXPECT_TRUE(database::pending_trash(*t.core->db)->empty());
    const bool row = recording ? database::recording_by_id(*t.core->db, id).has_value()
                               : database::screenshot_by_id(*t.core->db, id).has_value();
    // One flag decides the row, the thumbnail and the file together. With the file moved they are
    // all gone; with the file in place they all stay. The journal is empty in both cases.
    EXPECT_EQ(row, !c.file_moved);
    EXPECT_EQ(fs::exists(thumb), !c.file_moved);
    EXPECT_EQ(fs::exists(file), !c.file_moved);
  }
}

// Killed after the Trash wrote its entry for the file and before the file moved in: the next start
// keeps the item and takes the entry out of the Trash, and the item can then go to the Trash under
// its own name. The state is the real Trash's, with the file put back where it was.
TEST_F(Catalogue, AnEntryTheTrashWroteForAFileThatNeverMovedIsRemovedAtTheNextStart) {
  const fs::path movie = t.tree.write("Movies/halfway take.mp4", "movie");
  add_recording("rec-halfway", movie.string());
  // The freedesktop Trash keeps a file under `files` and its description under `info`, with the
  // same name plus `.trashinfo`.
  const fs::path trashed = trash_files() / movie.filename();
  const fs::path entry = trash_files().parent_path() / "info" / (movie.filename().string() + ".trashinfo");
  // Calls the real layer directly, so the entry is a genuine one and no delete command has touched
  // the row.
  ASSERT_TRUE(native::NativeLayer().invoke("move_to_trash", {{"path", movie.string()}}));
  ASSERT_TRUE(fs::exists(entry));
  // Putting the file back while leaving its entry gives the halfway state: the Trash describes a
  // file it doesn't hold.
  fs::rename(trashed, movie);
  ASSERT_TRUE(database::journal_trash(*t.core->db, database::TrashItem::Recording, "rec-halfway", movie.string()));

  settle_interrupted_deletions(*t.core);

  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(fs::exists(movie));
  EXPECT_TRUE(database::recording_by_id(*t.core->db, "rec-halfway").has_value());
  EXPECT_TRUE(database::pending_trash(*t.core->db)->empty());
  // With the stale entry gone its name is free again, so the file lands under exactly the name
  // expected below rather than a numbered one.
  ASSERT_TRUE(invoke("delete_recording", {{"id", "rec-halfway"}}));
  EXPECT_TRUE(fs::exists(trashed));
  EXPECT_TRUE(fs::exists(entry));
  fs::remove(trashed);
  fs::remove(entry);
}

TEST_F(Catalogue, ScreenshotListSearchesLiterallyAndDeleteKeepsForeignThumbnails) {
  const fs::path shot = t.tree.write("Shots/a.png", png_bytes(4, 3));
  const fs::path outside_thumb = t.tree.write("Documents/thumb.jpg");
  add_screenshot("s-1", shot.string(), "png", "'" + outside_thumb.string() + "'", "100% done_now");
  add_screenshot("s-2", (t.tree / "Shots/missing.png").string(), "jpeg", "NULL", "100 percent");
  struct Case {
    json search;
    std::vector<std::string> ids;
  };
  // In an SQL LIKE pattern the percent sign and underscore are wildcards. Taken that way, `0%`
  // would match both titles, since both contain a 0; taken literally it matches just the first.
  // 2026-01 is in neither title but in both creation dates. Null and blank searches list
  // everything.
  const Case cases[] = {{nullptr, {"s-1", "s-2"}}, {"   ", {"s-1", "s-2"}},     {"0%", {"s-1"}},
                        {"e_n", {"s-1"}},          {"2026-01", {"s-1", "s-2"}}, {"nothing", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search.dump());
    auto listed = invoke("list_screenshots", {{"search", c.search}});
    ASSERT_TRUE(listed);
    std::set<std::string> ids;
    for (const auto& s : json::parse(result_text(*listed))) ids.insert(s["id"]);
    // Compared as sets, so the order of the list is not tested here.
    EXPECT_EQ(ids, std::set<std::string>(c.ids.begin(), c.ids.end()));
  }
  // 256 spaces are accepted and 257 refused, although both are blank: the length is checked on the
  // text as sent, before trimming.
  auto listed = invoke("list_screenshots", {{"search", std::string(256, ' ')}});
  ASSERT_TRUE(listed);
  EXPECT_EQ(error_of(invoke("list_screenshots", {{"search", std::string(257, ' ')}})),
            error("InvalidRequest", "Search text is too long."));

  ASSERT_TRUE(invoke("delete_screenshot", {{"id", "s-1"}}));
  EXPECT_FALSE(fs::exists(shot));
  fs::remove(trash_files() / shot.filename());
  // The thumbnail lies in Documents, outside the program's folders, so it outlives the screenshot
  // whose row named it.
  EXPECT_TRUE(fs::exists(outside_thumb));
  // This screenshot's file never existed, which does not stop its row from being deleted.
  ASSERT_TRUE(invoke("delete_screenshot", {{"id", "s-2"}}));
  EXPECT_EQ(changes("screenshots"), 2u);
  EXPECT_EQ(error_of(invoke("delete_screenshot", {{"id", "s-2"}})), error("NotFound", "The item could not be found."));
}

// Covers the ways a stored path can be unfit: a missing file, a folder (even one named like a
// picture), and an existing file outside the places the library uses.
TEST_F(Catalogue, FilesHandedOutMustBeRegularLibraryFiles) {
  const fs::path movie = t.tree.write("Movies/q3.mp4", "movie");
  const fs::path clean = t.tree.write("data/clean-captures/q3.mov", "raw");
  const fs::path foreign = t.tree.write("Documents/secret.png", png_bytes(2, 2));
  t.tree.mkdir("Shots/folder.png");
  add_recording("rec-1", movie.string(), ", raw_file_path", ", '" + clean.string() + "'");
  add_recording("rec-2", (t.tree / "Movies").string(), ", raw_file_path", ", '" + foreign.string() + "'");
  add_recording("rec-3", (t.tree / "Movies/gone.mp4").string());
  add_screenshot("s-dir", (t.tree / "Shots/folder.png").string());
  add_screenshot("s-foreign", foreign.string());
  // The save panel is not in the real set, so this reply plays the part of a user choosing a
  // place.
  native->answer("save_file_as", json{{"path", "/chosen/place.mp4"}});

  auto saved = invoke("save_recording_as", {{"id", "rec-1"}});
  ASSERT_TRUE(saved) << saved.error().json_text;
  EXPECT_EQ(*saved, "/chosen/place.mp4");
  ASSERT_TRUE(invoke("save_original_as", {{"id", "rec-1"}}));
  const auto offered = native->calls_of("save_file_as");
  ASSERT_EQ(offered.size(), 2u);
  // The suggested name comes from the title, with the colon and the slash each turned into a
  // hyphen, and takes its extension from the stored file: .mp4 here, .mov for the original.
  EXPECT_EQ(offered[0].params, (json{{"path", movie.string()}, {"suggested_name", "Q3- plan-notes.mp4"}}));
  EXPECT_EQ(offered[1].params, (json{{"path", clean.string()}, {"suggested_name", "Q3- plan-notes (Original).mov"}}));
  // A reply without a path means the panel was cancelled. The command then succeeds with null
  // instead of failing.
  native->answer("save_file_as", json::object());
  EXPECT_EQ(*invoke("save_recording_as", {{"id", "rec-1"}}), json(nullptr));  // cancelled

  const json screenshot_missing = error("NotFound", "The screenshot file could not be found.");
  struct Case {
    const char* command;
    json args;
    json answer;
  };
  // The same broken row can give different messages, depending on which file the command needs.
  // For `save_original_as`, rec-2 names a raw file that can't be used, while rec-3 names none.
  // Sharing an unknown recording fails earlier, at the keystroke label step, whose message wraps
  // the lookup's own.
  const Case cases[] = {
      {"save_recording_as", {{"id", "rec-2"}}, error("NotFound", "The recording file could not be found.")},
      {"copy_recording", {{"id", "rec-3"}}, error("NotFound", "The recording file could not be found.")},
      {"reveal_recording", {{"id", "rec-3"}}, error("NotFound", "The file could not be found.")},
      {"save_original_as", {{"id", "rec-2"}}, error("NotFound", "The original recording file could not be found.")},
      {"save_original_as",
       {{"id", "rec-3"}},
       error("InvalidRequest", "This recording has no separate original \u2014 it was never zoomed.")},
      {"save_screenshot_as", {{"id", "s-dir"}}, screenshot_missing},
      {"save_screenshot_as", {{"id", "s-foreign"}}, screenshot_missing},
      {"copy_screenshot", {{"id", "s-foreign"}}, screenshot_missing},
      {"open_screenshot", {{"id", "s-foreign"}}, screenshot_missing},
      {"reveal_screenshot", {{"id", "s-dir"}}, screenshot_missing},
      {"copy_screenshot_text", {{"id", "s-foreign"}}, screenshot_missing},
      {"share_recording",
       {{"id", "nobody"}},
       error("NotFound",
             "The keystroke labels couldn't be brought up to date in this recording's file (The item "
             "could not be found.). Nothing was handed out.")},
      {"reveal_screenshot", {{"id", std::string(65, 'a')}}, error("InvalidRequest", "Invalid identifier.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(error_of(invoke(c.command, c.args)), c.answer);
  }
  // Two saves and one cancelled save make three, so no refused case got as far as opening the
  // panel.
  EXPECT_EQ(native->calls_of("save_file_as").size(), 3u);
  // A desktop with nothing to show a file in: the page is told why.
  native->answer("reveal_in_finder",
                 std::unexpected(AppError::make(AppErrorCode::Io, "No file manager could show the file")));
  EXPECT_EQ(error_of(invoke("reveal_recording", {{"id", "rec-1"}})),
            error("Io", "No file manager could show the file"));
  EXPECT_TRUE(native->calls_of("copy_image_to_clipboard").empty());
  EXPECT_TRUE(native->calls_of("open_with_default_app").empty());
}

TEST_F(Catalogue, ShareAnchorsAreSentOnlyWhenUsable) {
  const fs::path shot = t.tree.write("Shots/a.png", png_bytes(4, 3));
  add_screenshot("s-1", shot.string());
  struct Case {
    json anchor;
    json sent;
  };
  // An anchor that can be read but not used, with a negative x or a width of 100000.5, is sent as
  // null and the share still goes ahead. A zero size is usable. An array is read as x, y, width
  // and height, in that order.
  const Case cases[] = {
      {{{"x", -1}, {"y", 0}, {"width", 10}, {"height", 10}}, nullptr},
      {{{"x", 10}, {"y", 20}, {"width", 0}, {"height", 0}}, {{"x", 10}, {"y", 20}, {"width", 0}, {"height", 0}}},
      {json::array({10, 20, 30, 40}), {{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}}},
      {{{"x", 1}, {"y", 2}, {"width", 100000.5}, {"height", 1}, {"extra", true}}, nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchor.dump());
    ASSERT_TRUE(invoke("share_screenshot", {{"id", "s-1"}, {"anchor", c.anchor}}));
    EXPECT_EQ(native->calls_of("share_files").back().params,
              (json{{"paths", json::array({shot.string()})}, {"anchor", c.sent}}));
  }
  // Here the height is missing, so the anchor cannot be read at all and the command itself is
  // refused.
  EXPECT_FALSE(invoke("share_screenshot", {{"id", "s-1"}, {"anchor", {{"x", 1}, {"y", 2}, {"width", 3}}}}));
}

TEST_F(Catalogue, AnnotatedSavesRoundTripAndReplaceByRename) {
  const std::string original = png_bytes(4, 3);
  const fs::path shot = t.tree.write("Shots/Shot.png", original);
  add_screenshot("s-1", shot.string());
  auto data = invoke("get_screenshot_data", {{"id", "s-1"}});
  ASSERT_TRUE(data);
  EXPECT_EQ((*data)["data_url"], "data:image/png;base64," + base64_encode(original));
  EXPECT_EQ((*data)["document_json"], nullptr);

  const std::string edited = png_bytes(8, 6);
  // Holds both a shape and a backdrop, because the two are treated differently when the picture is
  // replaced.
  const std::string document = R"({"version":1,"shapes":[{"kind":"arrow"}],"crop":null,"backdrop":{"color":"#fff"}})";
  auto replaced =
      invoke("save_annotated_screenshot",
             {{"id", "s-1"}, {"png_base64", base64_encode(edited)}, {"mode", "replace"}, {"document_json", document}});
  ASSERT_TRUE(replaced) << replaced.error().json_text;
  EXPECT_EQ((*replaced)["width"], 8);
  // The inserted row claimed a size of 10, so this shows that the value is taken from the new
  // bytes.
  EXPECT_EQ((*replaced)["file_size"], edited.size());
  EXPECT_EQ((*replaced)["thumbnail_path"], (t.core->paths.thumbnails_dir / "s-1.jpg").string());
  EXPECT_TRUE(fs::exists(t.core->paths.thumbnails_dir / "s-1.jpg"));
  EXPECT_EQ(kovane::testing::read_file(shot), edited);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(t.tree / "Shots")) ++entries;
  EXPECT_EQ(entries, 1);  // no temporary file left beside it
  data = invoke("get_screenshot_data", {{"id", "s-1"}});
  // After a replace the stored document keeps its backdrop but has no shapes and no crop, and its
  // keys come out in alphabetical order.
  EXPECT_EQ((*data)["document_json"], R"({"backdrop":{"color":"#fff"},"crop":null,"shapes":[],"version":1})");

  for (int copy = 0; copy < 2; ++copy) {
    auto copied =
        invoke("save_annotated_screenshot",
               {{"id", "s-1"}, {"png_base64", base64_encode(edited)}, {"mode", "copy"}, {"document_json", document}});
    ASSERT_TRUE(copied) << copied.error().json_text;
    EXPECT_EQ((*copied)["title"], "Shot (Edited)");
    EXPECT_EQ(fs::path((*copied)["file_path"].get<std::string>()).filename(),
              copy == 0 ? "Shot (Edited).png" : "Shot (Edited) 2.png");
    auto copy_data = invoke("get_screenshot_data", {{"id", (*copied)["id"]}});
    // The copy starts with an empty document that has no backdrop either; the submitted document
    // is not stored with it.
    EXPECT_EQ((*copy_data)["document_json"], R"({"version":1,"shapes":[],"crop":null})");
  }
  data = invoke("get_screenshot_data", {{"id", "s-1"}});
  // Saving a copy stores the submitted document, shapes included and text unchanged, with the
  // source screenshot. It thereby takes the place of the emptied one left by the replace.
  EXPECT_EQ((*data)["document_json"], document);
  // One replace and two copies.
  EXPECT_EQ(changes("screenshots"), 3u);

  // A JPEG row cannot be replaced, and a refused save changes nothing.
  add_screenshot("s-jpeg", t.tree.write("Shots/b.jpg", "jpeg").string(), "jpeg");
  EXPECT_EQ(error_of(invoke("save_annotated_screenshot",
                            {{"id", "s-jpeg"}, {"png_base64", base64_encode(edited)}, {"mode", "replace"}})),
            error("InvalidRequest", "Only PNG screenshots can be replaced. Save a copy instead."));
  // An unknown mode is refused, and the picture on disk is still the edited one.
  EXPECT_FALSE(invoke("save_annotated_screenshot", {{"id", "s-1"}, {"png_base64", ""}, {"mode", "erase"}}));
  EXPECT_EQ(kovane::testing::read_file(shot), edited);
}

TEST_F(Catalogue, ARefusedAnnotatedSaveChangesNothing) {
  const std::string first = png_bytes(4, 3);
  const fs::path shot = t.tree.write("Shots/Shot.png", first);
  add_screenshot("s-1", shot.string());
  add_screenshot("s-gone", (t.tree / "Shots/Gone.png").string());
  const std::string kept_document = R"({"version":1,"shapes":[{"type":"rect"}],"crop":null})";
  ASSERT_TRUE(database::replace_annotation_document(*t.core->db, "s-1", kept_document));
  const std::string edited = base64_encode(png_bytes(8, 6));
  // Lists paths rather than contents, and sorts them because directory iteration has no fixed
  // order. Comparing the list before and after a save shows up any stray copy, thumbnail or
  // temporary file.
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(t.tree.root())) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto rows = [&] { return result_text(*invoke("list_screenshots", {{"search", nullptr}})); };
  const std::vector<std::string> files_before = files();
  const std::string rows_before = rows();

  struct Case {
    const char* name;
    json args;
    const char* code;
    const char* message;  // none: the JSON reader's own words
  };
  // The text inside the quotes alone is as long as the limit, and the JSON around it adds 13
  // bytes. It is valid JSON, so its size is what gets it refused.
  const std::string too_large = R"({"shapes":")" + std::string(database::kMaxAnnotationDocumentBytes, 'x') + R"("})";
  const Case cases[] = {
      {"a copy whose document is too large",
       {{"id", "s-1"}, {"png_base64", edited}, {"mode", "copy"}, {"document_json", too_large}},
       "InvalidRequest",
       "This annotation is too complex to save."},
      {"a copy whose document is not JSON",
       {{"id", "s-1"}, {"png_base64", edited}, {"mode", "copy"}, {"document_json", R"({"shapes":[)"}},
       "Internal",
       nullptr},
      {"a picture that is not a PNG",
       {{"id", "s-1"}, {"png_base64", base64_encode("GIF89a")}, {"mode", "replace"}, {"document_json", "{}"}},
       "InvalidRequest",
       "Edited images must be PNG."},
      {"a PNG claiming more pixels than any reader takes",
       {{"id", "s-1"},
        {"png_base64", base64_encode(native::testing::pngClaiming(100000, 100000))},
        {"mode", "replace"},
        {"document_json", "{}"}},
       "InvalidRequest",
       "The edited image is too large to save."},
      {"a screenshot whose file is gone",
       {{"id", "s-gone"}, {"png_base64", edited}, {"mode", "replace"}, {"document_json", "{}"}},
       "NotFound",
       "The screenshot file could not be found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json refused = error_of(invoke("save_annotated_screenshot", c.args));
    EXPECT_EQ(refused["code"], c.code);
    // The parse error's wording belongs to the JSON library, so that case checks the code alone.
    if (c.message) {
      EXPECT_EQ(refused["message"], c.message);
    }
    // Checked after each case rather than once at the end, so the trace names the save that left
    // something behind.
    EXPECT_EQ(files(), files_before);
    EXPECT_EQ(rows(), rows_before);
    EXPECT_EQ((*invoke("get_screenshot_data", {{"id", "s-1"}}))["document_json"], kept_document);
    EXPECT_EQ(changes("screenshots"), 0u);
  }

  // Accepted, the same copy is announced once.
  ASSERT_TRUE(invoke("save_annotated_screenshot",
                     {{"id", "s-1"}, {"png_base64", edited}, {"mode", "copy"}, {"document_json", kept_document}}));
  EXPECT_EQ(changes("screenshots"), 1u);
}

TEST_F(Catalogue, InPlaceSavesKeepTheFirstPictureToRevertTo) {
  const std::string first = png_bytes(4, 3);
  const fs::path shot = t.tree.write("Shots/Shot.png", first);
  add_screenshot("s-1", shot.string());
  const auto has_original = [&] { return (*invoke("get_screenshot_data", {{"id", "s-1"}}))["has_original"]; };
  // Takes the mode and document as arguments, so one helper serves both replace and revert. A
  // revert is passed an empty picture, since it goes back to the kept one.
  const auto save = [&](const std::string& png, const char* mode, const std::string& document) {
    return invoke("save_annotated_screenshot",
                  {{"id", "s-1"}, {"png_base64", base64_encode(png)}, {"mode", mode}, {"document_json", document}});
  };
  EXPECT_EQ(has_original(), false);
  // Nothing has been replaced yet, so there is no first picture to return to.
  EXPECT_EQ(error_of(save("", "revert", "{}")),
            error("InvalidRequest", "This screenshot has no original picture to go back to."));

  const std::string document = R"({"version":1,"shapes":[],"crop":null,"backdrop":{"padding":0.1}})";
  ASSERT_TRUE(save(png_bytes(8, 6), "replace", document));
  ASSERT_TRUE(save(png_bytes(5, 5), "replace", document));
  EXPECT_EQ(has_original(), true);
  const fs::path kept = screenshots::original_copy_path(*t.core, "s-1");
  EXPECT_EQ(kovane::testing::read_file(kept), first);  // the second save kept the first picture, not the first edit

  auto reverted = save("", "revert", "{}");
  ASSERT_TRUE(reverted) << reverted.error().json_text;
  // The revert restores the first file byte for byte, and the row's width follows it back to 4.
  EXPECT_EQ(kovane::testing::read_file(shot), first);
  EXPECT_EQ((*reverted)["width"], 4);
  // The kept picture is given up by the revert, so the next replace starts by keeping a first
  // picture again.
  EXPECT_EQ(has_original(), false);
  // The `{}` sent with the revert is not what gets stored: the backdrop from the earlier saves is
  // still there.
  EXPECT_EQ((*invoke("get_screenshot_data", {{"id", "s-1"}}))["document_json"],
            R"({"backdrop":{"padding":0.1},"crop":null,"shapes":[],"version":1})");

  // Deleting a replaced screenshot deletes its kept picture too.
  ASSERT_TRUE(save(png_bytes(8, 6), "replace", document));
  // Confirms that the file exists before the delete; otherwise its absence afterwards would say
  // nothing.
  ASSERT_TRUE(fs::exists(kept));
  ASSERT_TRUE(invoke("delete_screenshot", {{"id", "s-1"}}));
  EXPECT_FALSE(fs::exists(kept));
}

TEST_F(Catalogue, HeicScreenshotsReachTheEditorAsPng) {
  // HEIC encoding depends on how libheif was built, so a machine without it skips the test instead
  // of failing.
  if (!native::image::canEncode(native::image::ImageKind::heic)) GTEST_SKIP() << "no HEIC encoder in this libheif";
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(16) * 8 * 3, 200);
  // The picture is 16 by 8 pixels at three bytes a pixel, which makes a row 48 bytes long.
  auto heic = native::image::encode({pixels.data(), 16, 8, 16 * 3, native::image::PixelFormat::rgb},
                                    native::image::ImageKind::heic);
  ASSERT_TRUE(heic);
  const fs::path file = t.tree.write("Shots/Photo.heic", std::string(heic->begin(), heic->end()));
  add_screenshot("s-heic", file.string(), "heic");
  auto data = invoke("get_screenshot_data", {{"id", "s-heic"}});
  ASSERT_TRUE(data) << data.error().json_text;
  const std::string url = (*data)["data_url"];
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  // Decoding the URL's tail with the same reader that checks saved pictures shows that it really
  // is a PNG of the same size.
  auto png = screenshots::decode_png_base64(url.substr(prefix.size()));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 16u);
  EXPECT_EQ(png->height, 8u);
  // The record stays HEIC, so it is never replaced in place, and no converted file is left behind.
  EXPECT_FALSE(invoke("save_annotated_screenshot",
                      json{{"id", "s-heic"}, {"png_base64", base64_encode(png->bytes)}, {"mode", "replace"}}));
  // `is_empty` throws if the folder doesn't exist, so this also requires that the conversion
  // folder was made.
  EXPECT_TRUE(fs::is_empty(t.core->paths.cache_dir / "editor"));
}

TEST_F(Catalogue, AScreenshotClaimingAHugeSizeIsNotHandedToTheEditor) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
    const char* format;
  };
  const Case cases[] = {
      {"png", native::testing::pngClaiming(100000, 100000), "png"},
      {"jpeg", native::testing::jpegClaiming(60000, 60000), "jpeg"},
      {"heic", native::testing::heicClaiming(30000, 30000), "heic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes) continue;  // no HEIC encoder in this libheif
    const std::string id = std::string("s-") + c.name;
    add_screenshot(id, t.tree.write(std::string("Shots/claims.") + c.name, *c.bytes).string(), c.format);
    EXPECT_EQ(error_of(invoke("get_screenshot_data", {{"id", id}})),
              error("InvalidRequest", "This screenshot is too large to edit."));
  }
  // The refusal comes before any conversion is asked for. In particular the HEIC picture is not
  // first turned into a PNG.
  EXPECT_TRUE(native->calls_of("image_as_png").empty());
}

TEST_F(Catalogue, EditedImagesAreCheckedStrictly) {
  const std::string png = png_bytes(2, 2);
  std::string zero_width = png;
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type.
  // Bytes 16 to 19 are therefore the width.
  zero_width[16] = zero_width[17] = zero_width[18] = zero_width[19] = 0;
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // `QQ==` is the single byte 0x41. `QR==` would give the same byte but sets a bit that the
  // padding throws away, so it is refused as unreadable, and so is `QQ` without its padding. The
  // height ends at byte 24 of a PNG, which leaves the 23-byte piece one byte short.
  const Case cases[] = {
      {"data URL prefix", "data:image/png;base64," + base64_encode(png), "The edited image could not be read."},
      {"missing padding", "QQ", "The edited image could not be read."},
      {"line break", base64_encode(png).insert(8, "\n"), "The edited image could not be read."},
      {"stray low bits", "QR==", "The edited image could not be read."},
      {"padded but not PNG", "QQ==", "Edited images must be PNG."},
      {"empty", "", "Edited images must be PNG."},
      {"short PNG", base64_encode(png.substr(0, 23)), "Edited images must be PNG."},
      {"zero width", base64_encode(zero_width), "Edited images must be PNG."},
      {"a header claiming 65535 x 65535", base64_encode(native::testing::pngClaiming(65535, 65535)),
       "The edited image is too large to save."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(invoke("copy_image_data", {{"png_base64", c.text}})), error("InvalidRequest", c.message));
  }
  // None of the refused texts reached the clipboard. The valid one below is passed on unchanged.
  EXPECT_TRUE(native->calls_of("copy_image_data_to_clipboard").empty());
  ASSERT_TRUE(invoke("copy_image_data", {{"png_base64", base64_encode(png)}}));
  EXPECT_EQ(native->calls_of("copy_image_data_to_clipboard").back().params, (json{{"png_base64", base64_encode(png)}}));

  // A document of exactly the limit is stored; one byte more is refused whatever it holds.
  add_screenshot("s-1", t.tree.write("Shots/a.png", png).string());
  // Two bytes fewer of filling leave room for the quotes, which makes a valid JSON string of
  // exactly the limit. The space added below keeps it valid JSON, so that refusal is about size
  // alone.
  std::string limit = "\"" + std::string(database::kMaxAnnotationDocumentBytes - 2, 'a') + "\"";
  EXPECT_TRUE(database::replace_annotation_document(*t.core->db, "s-1", limit));
  EXPECT_EQ(database::replace_annotation_document(*t.core->db, "s-1", limit + " ").error().message,
            "This annotation is too complex to save.");
  EXPECT_EQ(database::replace_annotation_document(*t.core->db, "s-1", "{").error().code, AppErrorCode::Internal);
}

TEST_F(Catalogue, ScreenshotTextIsRecognisedTrimmedAndCopied) {
  const fs::path shot = t.tree / "Shots/terminal.png";
  // Draws white text on black with ffmpeg, to give the real text reader something to read. The
  // path sits in single quotes for the shell, so it must contain none.
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=640x120 -vf \"drawtext=text='make test "
      "passed':fontsize=40:fontcolor=white:x=20:y=40\" -frames:v 1 '" +
      shot.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  add_screenshot("s-1", shot.string());
  auto copied = invoke("copy_screenshot_text", {{"id", "s-1"}});
  ASSERT_TRUE(copied) << copied.error().json_text;
  EXPECT_EQ(*copied, "make test passed");
  EXPECT_EQ(native->calls_of("copy_text_to_clipboard").back().params, (json{{"text", "make test passed"}}));

  // Reading text is a real method, so it has to be scripted to return blanks. Text that is empty
  // after trimming counts as none found.
  native->script("read_text", json{{"text", "  \n"}, {"lines", json::array({"  "})}});
  EXPECT_EQ(error_of(invoke("copy_screenshot_text", {{"id", "s-1"}})),
            error("NotFound", "Any text in this screenshot could not be found."));
  // Still one call, from the successful copy above: a failed read leaves the clipboard alone.
  EXPECT_EQ(native->calls_of("copy_text_to_clipboard").size(), 1u);
  ASSERT_TRUE(invoke("pin_screenshot", {{"id", "s-1"}}));
  EXPECT_EQ(native->calls_of("pin_image").back().params, (json{{"path", shot.string()}, {"scale", 1.0}}));
}

TEST_F(Catalogue, StoredScreenshotsGetAThumbnailARowAndTheClipboard) {
  const fs::path shot = t.tree.write("Shots/new.png", png_bytes(1280, 720));
  auto stored = runtime::block_on(
      screenshots::store(t.core, shot.string(), "Kovane Screenshot", 1280, 720, 99, settings::ImageFormat::Png));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->format, "png");
  ASSERT_TRUE(stored->thumbnail_path);
  auto thumb = native::image::readImageInfo(*stored->thumbnail_path);
  ASSERT_TRUE(thumb);
  // The 1280-pixel picture gives a thumbnail 640 wide.
  EXPECT_EQ(thumb->width, 640);
  EXPECT_EQ(native->calls_of("copy_image_to_clipboard").back().params, (json{{"path", shot.string()}}));
  // The host is given the folder that holds the file, not the file itself.
  EXPECT_EQ(t.host->allowed_paths.back(), (t.tree / "Shots").string());
  EXPECT_EQ(changes("screenshots"), 1u);
  EXPECT_TRUE(t.host->notifications.empty());  // "screenshot saved" notices are off by default

  // The same path twice is refused by the table; the file stays.
  EXPECT_FALSE(
      runtime::block_on(screenshots::store(t.core, shot.string(), "Again", 1280, 720, 99, settings::ImageFormat::Png)));
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(Catalogue, ClipboardScreenshotsLeaveNoFileAndCamerasAreRefused) {
  allow_screenshots();
  EXPECT_EQ(
      error_of(invoke("take_screenshot", {{"request", {{"source", {{"type", "camera"}, {"camera_id", nullptr}}}}}})),
      error("InvalidRequest", "Screenshots capture the screen. Choose a display, window or area."));
  // A camera source is refused from the request alone, before permissions are even asked about.
  EXPECT_TRUE(native->calls_of("check_permissions").empty());

  const fs::path grabbed = t.tree.write("cache/clipboard/grab.png", png_bytes(4, 3));
  native->answer("take_screenshot",
                 json{{"output_path", grabbed.string()}, {"width", 4}, {"height", 3}, {"file_size", 10}});
  auto taken = invoke("take_screenshot", {{"request",
                                           {{"source", {{"type", "display"}, {"display_id", 1}}},
                                            {"format", nullptr},
                                            {"show_cursor", nullptr},
                                            {"destination", "clipboard"}}}});
  ASSERT_TRUE(taken) << taken.error().json_text;
  EXPECT_EQ(*taken, (json{{"kind", "copied"}}));
  // The picture exists just long enough to be copied. That is why the clipboard call below goes
  // without a file URL, which would point to a deleted file.
  EXPECT_FALSE(fs::exists(grabbed));
  EXPECT_EQ(native->calls_of("copy_image_to_clipboard").back().params,
            (json{{"path", grabbed.string()}, {"include_file_url", false}}));
  const auto request = native->calls_of("take_screenshot").back().params;
  // A null format falls back to PNG.
  EXPECT_EQ(request["format"], "png");
  EXPECT_EQ(request["live"], false);
  // This is the path the command asked for. What it copies and deletes is the path in the native
  // reply.
  EXPECT_EQ(fs::path(request["output_path"].get<std::string>()).parent_path(), t.core->paths.cache_dir / "clipboard");
}

// The request as the page writes it: a key given twice is refused and takes no screenshot; the
// array form [source, format, show_cursor(, destination)] is read like the object.
TEST_F(Catalogue, ScreenshotRequestsAreReadStrictly) {
  allow_screenshots();
  const fs::path grabbed = t.tree / "cache/clipboard/grab.png";
  native->answer("take_screenshot",
                 json{{"output_path", grabbed.string()}, {"width", 4}, {"height", 3}, {"file_size", 10}});
  constexpr const char* kDisplay = R"({"type":"display","display_id":1})";
  struct Case {
    std::string request;
    std::string refusal;  // empty: taken
    const char* format;
    bool cursor;
  };
  // The refused cases leave out the last two fields, which are then null and false and are not
  // read. The cursor defaults to false when absent.
  const Case cases[] = {
      {std::string(R"({"source":)") + kDisplay + R"(,"destination":"clipboard"})", "", "png", false},
      {std::string(R"({"source":)") + kDisplay + R"(,"format":null,"destination":"clipboard","extra":[1]})", "", "png",
       false},
      {std::string("[") + kDisplay + R"(,"jpeg",true,"clipboard"])", "", "jpeg", true},
      {std::string(R"({"source":)") + kDisplay + R"(,"format":"png","format":"jpeg"})", "duplicate field `format`"},
      {std::string("[") + kDisplay + R"(,"jpeg"])",
       "invalid length 2, expected struct ScreenshotRequest with 4 elements"},
      {R"({"format":"png"})", "missing field `source`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Written again for each case, because a clipboard screenshot that succeeds deletes its file.
    t.tree.write("cache/clipboard/grab.png", png_bytes(4, 3));
    const std::size_t taken_before = native->calls_of("take_screenshot").size();
    const std::string text = R"({"request":)" + c.request + "}";
    // The raw text is handed over beside the parsed value. Parsing merges a key given twice into
    // one, so the duplicate `format` can be noticed in the text alone.
    Call call("take_screenshot", json::parse(text), t.core, text);
    auto taken = runtime::block_on(find_command("take_screenshot")->handler(call));
    if (taken) *taken = json::parse(result_text(*taken));
    if (!c.refusal.empty()) {
      ASSERT_FALSE(taken);
      // An argument refusal is a bare JSON string, so the expected sentence is dumped to get its
      // quotes and escapes.
      EXPECT_EQ(taken.error().json_text,
                json("invalid args `request` for command `take_screenshot`: " + c.refusal).dump());
      EXPECT_EQ(native->calls_of("take_screenshot").size(), taken_before);
      continue;
    }
    ASSERT_TRUE(taken) << taken.error().json_text;
    const auto params = native->calls_of("take_screenshot").back().params;
    EXPECT_EQ(params["format"], c.format);
    EXPECT_EQ(params["show_cursor"], c.cursor);
  }
}

TEST_F(Catalogue, MissingThumbnailsAreMadeAgainFromTheFiles) {
  const fs::path movie = t.tree / "Movies/clip.mp4";
  fs::create_directories(movie.parent_path());
  // Makes a real clip of 3 s at 320 by 240, because thumbnails are generated by the real native
  // layer here.
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=30 -t 3 "
      "-c:v libx264 -pix_fmt yuv420p '" +
      movie.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The row names a thumbnail that doesn't exist, which is a different case from the screenshots
  // below, whose thumbnail is null.
  add_recording("rec-1", movie.string(), ", duration, thumbnail_path",
                ", 3.0, '" + (t.core->paths.thumbnails_dir / "lost.jpg").string() + "'");
  add_screenshot("s-1", t.tree.write("Shots/a.png", png_bytes(40, 30)).string());
  add_screenshot("s-2", (t.tree / "Shots/gone.png").string());
  runtime::block_on(video::regenerate_missing_thumbnails(t.core));
  // The new thumbnail is named after the recording's id, and the row is changed to point to it
  // instead of the lost file.
  EXPECT_EQ(recording("rec-1")["thumbnail_path"], (t.core->paths.thumbnails_dir / "rec-1.jpg").string());
  auto frame = native::image::readImageInfo(t.core->paths.thumbnails_dir / "rec-1.jpg");
  ASSERT_TRUE(frame);
  // The frame keeps the clip's width of 320 and is not enlarged to the 640 seen for the larger
  // picture.
  EXPECT_EQ(frame->width, 320);
  EXPECT_TRUE(fs::exists(t.core->paths.thumbnails_dir / "s-1.jpg"));
  // This screenshot's file is gone, so there is nothing to draw a thumbnail from. It is passed
  // over without stopping the others.
  EXPECT_FALSE(fs::exists(t.core->paths.thumbnails_dir / "s-2.jpg"));
  EXPECT_EQ(changes("recordings"), 1u);
  EXPECT_EQ(changes("screenshots"), 1u);
}

}  // namespace
}  // namespace kovane::commands
