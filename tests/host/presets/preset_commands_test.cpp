/*
 * Runs the style preset commands by their registered names and checks the replies, the stored row
 * and the exported files. Each test gets a fresh temporary home with a database: the fixture
 * builds a core on it, invoke() runs a command's handler to its end, and the helpers on top of
 * invoke() pull out a new id or an error message. Export and import ask for a path through a
 * dialog, so a test sets the answer with dialogs.answer() before the call and reads the request
 * from dialogs.asked(). Some tests write the style_presets row directly, to reach states that
 * saving does not produce.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/settings/dialog_app_handle.h"
#include "host/settings/settings_fixture.h"
#include "presets/store.h"

namespace kovane::presets {
namespace {

using nlohmann::json;

class PresetCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    core = std::make_shared<Core>();
    core->db = testing::open_settings_db(home.outside() / "library.sqlite3");
    // The store works on the same database as core->db, so rows the tests put there directly are
    // the ones the commands read. The database has to be opened first.
    core->presets = std::make_shared<PresetStore>(core->db);
  }

  // The name has to be a registered command, because the lookup result is dereferenced at once.
  // The arguments default to an empty object, which is how a test leaves out the id.
  commands::CommandResult invoke(const std::string& name, json args = json::object()) {
    commands::Call call(name, std::move(args), core);
    auto result = runtime::block_on(commands::find_command(name)->handler(call));
    // Read back as the page reads the reply.
    if (result) *result = nlohmann::json::parse(commands::result_text(*result));
    return result;
  }
  // A success where a refusal was expected fails the test here and yields an empty string, which
  // then also differs from the expected message. An error without a message field comes back as
  // its whole JSON text, so the mismatch shows what arrived.
  std::string rejection(const commands::CommandResult& result) {
    EXPECT_FALSE(result.has_value());
    return result ? "" : json::parse(result.error().json_text).value("message", result.error().json_text);
  }
  // Returns the id given to the new preset. The ASSERT macros of gtest need a void function, so a
  // failed save is recorded with EXPECT and gives an empty id.
  std::string save(const std::string& name) {
    auto saved = invoke("save_style_preset", {{"content", {{"name", name}}}});
    EXPECT_TRUE(saved.has_value());
    return saved ? (*saved)["id"].get<std::string>() : "";
  }
  std::filesystem::path write(const std::string& file, const std::string& text) {
    auto path = home.home() / file;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is used. Binary mode keeps the byte counts exact for the size limit cases.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Members are destroyed in reverse order, so the fixture lets go of core, and the database with
  // it, before the temporary home goes away.
  testing::TempHome home;
  testing::DialogAppHandle dialogs;
  CoreRef core;
};

TEST_F(PresetCommands, DefaultFollowsSetAndDelete) {
  const auto a = save("A");
  const auto b = save("B");
  auto set = invoke("set_default_style_preset", {{"id", a}});
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ((*set)["default_id"], a);
  // Deleting another preset leaves the default as it was; deleting the default itself, further
  // down, resets it to null.
  auto deleted = invoke("delete_style_preset", {{"id", b}});
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ((*deleted)["default_id"], a);
  deleted = invoke("delete_style_preset", {{"id", a}});
  ASSERT_TRUE(deleted.has_value());
  EXPECT_TRUE((*deleted)["default_id"].is_null());
  EXPECT_EQ(rejection(invoke("delete_style_preset", {{"id", a}})), "That style preset could not be found.");
  EXPECT_EQ(rejection(invoke("set_default_style_preset", {{"id", a}})), "That style preset could not be found.");
  // Without an id the command clears the default, and that succeeds even with no presets left.
  auto cleared = invoke("set_default_style_preset");
  ASSERT_TRUE(cleared.has_value());
  EXPECT_TRUE((*cleared)["default_id"].is_null());
  // Malformed ids are refused by their form: 65 characters, an underscore and a path all give the
  // identifier message, not the not-found one. Saving applies the same check to an id passed in.
  for (const std::string& bad : {std::string(65, 'a'), std::string("a_b"), std::string("../x")}) {
    EXPECT_EQ(rejection(invoke("delete_style_preset", {{"id", bad}})), "Invalid identifier.");
    EXPECT_EQ(rejection(invoke("save_style_preset", {{"id", bad}, {"content", {{"name", "x"}}}})),
              "Invalid identifier.");
  }
}

TEST_F(PresetCommands, DeleteAndDefaultWorkOnRawEntriesAndRefuseInvalidPresets) {
  // Written past the checks of the save command: two entries share an id, one has a quality that
  // presets may not use, one lacks its container, and the last is a bare number.
  ASSERT_TRUE(settings::put_app_setting(*core->db, "style_presets",
                                        R"({"presets":[
    {"id":"twin","name":"One","export":{"preset":"4k","container":"mp4"}},
    {"id":"audio","name":"Audio","export":{"preset":"audio_only","container":"mp4"}},
    {"id":"twin","name":"Two"},
    {"id":"broken","name":"Broken","export":{"preset":"1080p"}},
    7
  ],"default_id":"twin"})"));
  // An invalid preset cannot become the default; the stored default stays.
  EXPECT_EQ(rejection(invoke("set_default_style_preset", {{"id", "audio"}})), "That style preset could not be found.");
  EXPECT_NE(testing::row(*core->db, "style_presets")->find(R"("default_id":"twin")"), std::string::npos);

  // One delete removes every entry with the id, and the default that named it.
  auto deleted = invoke("delete_style_preset", {{"id", "twin"}});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().json_text;
  EXPECT_TRUE((*deleted)["default_id"].is_null());
  // Three entries remain stored, but the number 7 has no place in the list, so the reply shows
  // audio and broken.
  ASSERT_EQ((*deleted)["presets"].size(), 2u);
  EXPECT_EQ((*deleted)["presets"][0]["id"], "audio");
  EXPECT_EQ((*deleted)["presets"][0]["invalid"], true);

  // A placeholder of an unreadable entry is removed too; the entry without an id stays stored.
  deleted = invoke("delete_style_preset", {{"id", "broken"}});
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ((*deleted)["presets"].size(), 1u);
  // The exact text shows what a rewrite does: whitespace goes, the keys inside an entry are
  // sorted, and presets still comes before default_id. The 7 is kept although the reply counted
  // one preset.
  EXPECT_EQ(
      *testing::row(*core->db, "style_presets"),
      R"({"presets":[{"export":{"container":"mp4","preset":"audio_only"},"id":"audio","name":"Audio"},7],"default_id":null})");
}

TEST_F(PresetCommands, ExportRefusesUnusableLocationsAndReportsAFailedWrite) {
  const auto id = save("Plain");
  // A relative path is refused even though the dialog itself returned it.
  dialogs.answer(std::filesystem::path("relative.json"));
  EXPECT_EQ(rejection(invoke("export_style_preset", {{"id", id}})), "That location can't be used.");

  // The parent folder is missing, so the write itself fails. That is reported as Internal, and the
  // command must not create the folder on the way.
  dialogs.answer(home.home() / "no-such-folder" / "x.json");
  auto failed = invoke("export_style_preset", {{"id", id}});
  ASSERT_FALSE(failed.has_value());
  auto error = json::parse(failed.error().json_text);
  EXPECT_EQ(error["code"], "Internal");
  EXPECT_TRUE(error["message"].get<std::string>().starts_with("The preset could not be saved: ")) << error;
  EXPECT_FALSE(std::filesystem::exists(home.home() / "no-such-folder"));
}

TEST_F(PresetCommands, ExportOffersTheSanitisedNameAsTheFileName) {
  struct Case {
    const char* name;
    const char* file;
  };
  // Trailing dots are dropped, and a name with nothing left becomes Untitled. The extension is
  // added even to a name that already ends in it, and in a:b/c the colon and the slash each turn
  // into a dash. The names differ from one another, so no save gets a numbered suffix that would
  // show up in the file name.
  const Case cases[] = {
      {"Dots....", "Dots.json"},
      {"....", "Untitled.json"},
      {"look.json", "look.json.json"},
      {"a:b/c", "a-b-c.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = save(c.name);
    // An empty answer stands for a cancelled dialog, which the command reports as success with
    // null. The file name has been offered by then, so it can be checked without writing a file.
    dialogs.answer(std::nullopt);
    auto cancelled = invoke("export_style_preset", {{"id", id}});
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_EQ(dialogs.asked().back().file_name, c.file);
    EXPECT_EQ(dialogs.asked().back().title, "Export style preset");
    ASSERT_EQ(dialogs.asked().back().filters.size(), 1u);
    EXPECT_EQ(dialogs.asked().back().filters[0].name, "Style preset");
  }
}

TEST_F(PresetCommands, ExportThenImportRoundTripsUnderAFreeName) {
  const auto id = save("Graphite: one/two");
  const auto target = home.home() / "out.json";
  dialogs.answer(target);
  auto exported = invoke("export_style_preset", {{"id", id}});
  ASSERT_TRUE(exported.has_value()) << exported.error().json_text;
  EXPECT_EQ(*exported, target.string());
  // The dashes affect the offered file name alone; the preset inside keeps its real name, as the
  // import below shows.
  EXPECT_EQ(dialogs.asked().back().file_name, "Graphite- one-two.json");
  EXPECT_EQ(dialogs.asked().back().title, "Export style preset");

  dialogs.answer(target);
  auto imported = invoke("import_style_preset");
  ASSERT_TRUE(imported.has_value()) << imported.error().json_text;
  // The exported preset is still in the library, so the import gets a new id and, its name being
  // taken, the suffix (2). It is appended, hence index 1, and the reply carries the whole list
  // beside the id.
  EXPECT_NE((*imported)["id"], id);
  EXPECT_EQ((*imported)["presets"]["presets"][1]["name"], "Graphite: one/two (2)");

  dialogs.answer(std::nullopt);
  auto cancelled = invoke("import_style_preset");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(cancelled->is_null());
  cancelled = invoke("export_style_preset", {{"id", id}});
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(cancelled->is_null());
}

TEST_F(PresetCommands, ImportRefusesBadFilesAndStoresNothing) {
  const std::string valid = R"({"format":"kovane-capture-style","version":1,"name":"N"})";
  std::string padded = valid;
  // The spaces go in before the closing brace, where JSON allows them, so the text stays a valid
  // preset of exactly 65536 bytes. The next case adds one more space for 65537.
  padded.insert(padded.size() - 1, std::string(65536 - valid.size(), ' '));
  // The eight signature bytes followed by plain text pass the picture check, so no real image is
  // needed.
  auto image = write("bg.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  auto not_image = write("bg.txt", "hello");
  const auto with_image = [](const std::filesystem::path& p) {
    return R"({"format":"kovane-capture-style","version":1,"name":"Img","frame":{"background":{"kind":"image","path":")" +
           p.string() +
           R"(","fit":"fill","blur":0,"color":"#000000"},"padding":0.1,"radius":0,"shadow":0,"aspect":null}})";
  };
  struct Case {
    const char* name;
    std::filesystem::path path;
    const char* message;  // empty: imported
  };
  // The write() calls run while this array is built, so the files exist before the first import,
  // while gone.png is never created. A folder gets the same message as an oversized file.
  const Case cases[] = {
      {"exactly the limit", write("limit.json", padded), ""},
      {"one byte more", write("over.json", padded + " "), "That file is too large to be a style preset."},
      {"a folder", home.home(), "That file is too large to be a style preset."},
      {"not UTF-8", write("latin.json", "{\"name\":\"\xE9\"}"), "That file couldn't be read."},
      {"relative choice", "relative.json", "That file can't be used."},
      {"not a preset", write("other.json", R"({"format":"other","version":1,"name":"N"})"),
       "That file isn't a kovane capture style preset."},
      {"image that exists", write("img.json", with_image(image)), ""},
      {"image that is not a picture", write("txt.json", with_image(not_image)), "Choose the background image again."},
      {"image that is missing", write("gone.json", with_image(home.home() / "gone.png")),
       "Choose the background image again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, because an accepted import changes the row and a later refusal
    // must be compared with that state.
    const auto before = testing::row(*core->db, "style_presets");
    dialogs.answer(c.path);
    auto result = invoke("import_style_preset");
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().json_text;
    } else {
      EXPECT_EQ(rejection(result), c.message);
      EXPECT_EQ(testing::row(*core->db, "style_presets"), before);
    }
  }
}

TEST_F(PresetCommands, ExportReplacesAnExistingFileWholeAndRefusesInvalidPresets) {
  ASSERT_TRUE(settings::put_app_setting(
      *core->db, "style_presets",
      R"({"presets":[{"id":"bad","name":"Audio","export":{"preset":"audio_only","container":"mp4"}}],"default_id":null})"));
  EXPECT_EQ(rejection(invoke("export_style_preset", {{"id", "bad"}})), "That style preset could not be found.");
  EXPECT_TRUE(dialogs.asked().empty());  // no panel for an invalid preset

  const auto id = save("Keep");
  // Writing over 5000 tildes without cutting the file short would leave some of them behind the
  // shorter preset text, and the search for a tilde below would find them.
  const auto target = write("existing.json", std::string(5000, '~'));
  dialogs.answer(target);
  ASSERT_TRUE(invoke("export_style_preset", {{"id", id}}).has_value());
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("{\n  \"format\": \"kovane-capture-style\""));
  EXPECT_EQ(text.find('~'), std::string::npos);
  // Nothing but the target is left in the folder (the temporary file was renamed into place).
  int leftovers = 0;
  // Counts the files whose name contains that of the target, which is how a temporary file named
  // after it would show up.
  for (const auto& entry : std::filesystem::directory_iterator(home.home())) {
    if (entry.path().filename().string().find("existing") != std::string::npos && entry.path() != target) ++leftovers;
  }
  EXPECT_EQ(leftovers, 0);
}

}  // namespace
}  // namespace kovane::presets
