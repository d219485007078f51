/*
 * Checks how stored settings are read from the library database, migrated, repaired and, if
 * unusable, replaced by defaults. Each test gets a temporary home and a fresh database, writes
 * rows straight into app_settings, then loads and compares both the returned settings and the rows
 * left behind. load_settings_document() may write migrations, markers and a copy of a bad
 * document, while stored_appearance() only reads the file.
 */
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "settings/load.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "settings_fixture.h"

namespace kovane::settings {
namespace {

using testing::open_settings_db;
using testing::row;
using testing::TempHome;

// One row per one-time migration, and its presence means the migration has run. Tests refer to
// entries by index, so the order matters. Entries 2 and 3 both set auto_suggest_zooms, first to
// true and then to false.
constexpr std::array<const char*, 5> kMarkers = {
    "migration.screenshot_copy_to_clipboard_v1", "migration.open_editor_after_capture_v1",
    "migration.auto_suggest_zooms_v1", "migration.auto_zoom_opt_in_v2", "migration.capture_panel_launch_v2"};

class LoadSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home.home() / "Movies");
    db = open_settings_db(home.outside() / "library.sqlite3");
  }
  // The assertion is fatal only to this helper; after a failure the calling test carries on.
  void put(std::string_view key, std::string_view value) { ASSERT_TRUE(put_app_setting(*db, key, value)); }
  void mark_all_done() {
    // The value is arbitrary because only the presence of the row counts.
    for (auto* marker : kMarkers) put(marker, "anything");
  }
  // Parses the row itself, since loading it again could run migrations and hide what was written.
  // A missing row is reported as a failure and then read as an empty document so that the test can
  // go on.
  Settings stored() {
    auto text = row(*db, "settings");
    EXPECT_TRUE(text.has_value());
    return *parse_settings_json(text.value_or("{}"));
  }

  // Declared before db so that db is released first, while the home still exists.
  TempHome home;
  std::shared_ptr<database::Db> db;
};

TEST_F(LoadSettings, FirstStartWritesTheMarkersButNoDocument) {
  auto store = load_settings(db);
  ASSERT_TRUE(store.has_value()) << store.error().message;
  EXPECT_EQ((*store)->snapshot(), default_settings());
  for (auto* marker : kMarkers) EXPECT_EQ(row(*db, marker), "done") << marker;
  // With nothing stored, the defaults stay in memory and no row is made for them.
  EXPECT_EQ(row(*db, "settings"), std::nullopt);
}

TEST_F(LoadSettings, EmptyStoredDocumentRunsTheZoomMigrationsInOrder) {
  put("settings", "{}");
  auto settings = load_settings_document(*db);
  ASSERT_TRUE(settings.has_value());
  // The first zoom migration sets this to true and the second back to false, so false proves their
  // order; the other way round it would end as true.
  EXPECT_FALSE(settings->recording.auto_suggest_zooms);
  EXPECT_FALSE(stored().recording.auto_suggest_zooms);
  // An empty object is a readable document, so no copy is set aside.
  EXPECT_EQ(row(*db, kUnreadableSettingsKey), std::nullopt);
}

TEST_F(LoadSettings, EachMigrationChangesItsFieldOnlyWithoutItsMarker) {
  struct Case {
    const char* marker;
    const char* document;
    std::function<bool(const Settings&)> migrated;
  };
  // Each document holds the opposite of what its migration sets, so a migration that did not run
  // is visible.
  const Case cases[] = {
      {kMarkers[0], R"({"screenshots":{"copy_to_clipboard":false}})",
       [](const Settings& s) { return s.screenshots.copy_to_clipboard; }},
      {kMarkers[1], R"({"screenshots":{"open_editor_after_capture":false}})",
       [](const Settings& s) { return s.screenshots.open_editor_after_capture; }},
      {kMarkers[2], R"({"recording":{"auto_suggest_zooms":false}})",
       [](const Settings& s) { return s.recording.auto_suggest_zooms; }},
      {kMarkers[3], R"({"recording":{"auto_suggest_zooms":true}})",
       [](const Settings& s) { return !s.recording.auto_suggest_zooms; }},
      {kMarkers[4], R"({"general":{"show_capture_panel":false}})",
       [](const Settings& s) { return s.general.show_capture_panel; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    for (auto* marker : kMarkers) {
      // Marks the other migrations as done so that they cannot interfere; otherwise the second
      // zoom migration would undo the first one's result.
      if (std::string_view(marker) != c.marker) put(marker, "done");
    }
    // With its marker present nothing changes and nothing is written.
    put(c.marker, "done");
    put("settings", c.document);
    auto kept = load_settings_document(*db);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(c.migrated(*kept));
    // Compares the text itself, so even rewriting the same settings in another form would fail.
    EXPECT_EQ(row(*db, "settings"), c.document);

    // Removes just this marker and keeps the document, so the marker alone decides the different
    // outcome of the second load.
    ASSERT_TRUE(db->with([&](database::Connection& conn) {
      return conn.execute("DELETE FROM app_settings WHERE key = ?1", std::string_view(c.marker));
    }));
    auto migrated = load_settings_document(*db);
    ASSERT_TRUE(migrated.has_value());
    EXPECT_TRUE(c.migrated(*migrated));
    EXPECT_TRUE(c.migrated(stored()));
    EXPECT_EQ(row(*db, c.marker), "done");
  }
}

TEST_F(LoadSettings, RepairsOldAcceleratorsAndDuplicateShortcutsInMemory) {
  // Without the markers the migrations would rewrite the row, and the check that it stays
  // unchanged would fail.
  mark_all_done();
  struct Case {
    const char* name;
    const char* document;
    std::string start_stop;
    std::string screenshot_area;
  };
  // Old accelerators are matched by exact case, so "commandOrControl+Shift+R" stays. Duplicates
  // are matched without regard to case, so "COMMANDORCONTROL+ALT+2" clashes with the default of
  // start_stop and the later shortcut is emptied. If replacing the old accelerator would clash
  // with record_area, the replacement is given up and the stored value stays.
  const Case cases[] = {
      {"old accelerator replaced", R"({"shortcuts":{"start_stop":"CommandOrControl+Shift+R"}})",
       "CommandOrControl+Alt+2", "CommandOrControl+Alt+5"},
      {"other case kept", R"({"shortcuts":{"start_stop":"commandOrControl+Shift+R"}})", "commandOrControl+Shift+R",
       "CommandOrControl+Alt+5"},
      {"replacement would collide: stored document used",
       R"({"shortcuts":{"start_stop":"CommandOrControl+Shift+R","record_area":"CommandOrControl+Alt+2"}})",
       "CommandOrControl+Shift+R", "CommandOrControl+Alt+5"},
      {"later duplicate cleared", R"({"shortcuts":{"screenshot_area":"COMMANDORCONTROL+ALT+2"}})",
       "CommandOrControl+Alt+2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("settings", c.document);
    auto settings = load_settings_document(*db);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->shortcuts.start_stop, c.start_stop);
    EXPECT_EQ(settings->shortcuts.screenshot_area, c.screenshot_area);
    EXPECT_EQ(row(*db, "settings"), c.document);  // repaired in memory only
    EXPECT_EQ(row(*db, kUnreadableSettingsKey), std::nullopt);
  }
}

TEST_F(LoadSettings, KeepsACopyOfAnUnreadableOrRefusedDocumentBeforeDefaults) {
  struct Case {
    const char* name;
    std::string document;
  };
  // The first document cannot be parsed; the other two are valid JSON whose values are refused.
  // All three end the same way.
  const Case cases[] = {
      {"not JSON", "{not json"},
      {"refused countdown", R"({"general":{"countdown_seconds":4}})"},
      {"folder outside home", R"({"storage":{"recordings_dir":"/etc/clips"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the whole table, markers included, so that the migrations run in each case and no
    // earlier copy remains.
    ASSERT_TRUE(db->with([](database::Connection& conn) { return conn.execute_batch("DELETE FROM app_settings"); }));
    put("settings", c.document);
    auto settings = load_settings_document(*db);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(*settings, default_settings());
    EXPECT_EQ(row(*db, kUnreadableSettingsKey), c.document);
    // The zoom migrations then overwrite the row with the defaults; the copy stays.
    EXPECT_EQ(stored(), default_settings());
  }
}

TEST_F(LoadSettings, DatabaseFailureIsReturned) {
  // Without the table the read itself fails, which must be reported as an error and not be taken
  // for a first start with defaults.
  ASSERT_TRUE(db->with([](database::Connection& conn) { return conn.execute_batch("DROP TABLE app_settings"); }));
  auto settings = load_settings(db);
  ASSERT_FALSE(settings.has_value());
  EXPECT_EQ(settings.error().code, AppErrorCode::Database);
}

// The window's first colour and the page's first frame come from the library before it is opened:
// read from beside the open library (its journal not yet written back), never writing a row of its
// own.
TEST_F(LoadSettings, StoredAppearanceIsTheDocumentsOrSystem) {
  constexpr AppearanceSettings kSystem{AppearanceTheme::System, MotionPreference::System};
  EXPECT_EQ(stored_appearance(home.outside() / "no-such-library.sqlite3"), kSystem);
  // Looking for a library that is not there must not create an empty one.
  EXPECT_FALSE(std::filesystem::exists(home.outside() / "no-such-library.sqlite3"));
  const auto file = home.outside() / "library.sqlite3";
  EXPECT_EQ(stored_appearance(file), kSystem) << "no document";
  struct Case {
    std::string_view document;
    AppearanceSettings expected;
  };
  // Theme and motion fall back separately: a document with only "motion" keeps System as its
  // theme. An unreadable document gives System for both instead of an error.
  for (const auto& c : std::array<Case, 7>{
           {{R"({"appearance":{"theme":"dark"}})", {AppearanceTheme::Dark, MotionPreference::System}},
            {R"({"appearance":{"theme":"light","motion":"reduce"}})",
             {AppearanceTheme::Light, MotionPreference::Reduce}},
            {R"({"appearance":{"theme":"dark","motion":"full"}})", {AppearanceTheme::Dark, MotionPreference::Full}},
            {R"({"appearance":{"motion":"reduce"}})", {AppearanceTheme::System, MotionPreference::Reduce}},
            {R"({"appearance":{"theme":"system"}})", kSystem},
            {R"({"general":{}})", kSystem},
            {"not a document", kSystem}}}) {
    // Written through the connection that is still open, so the next line has to see a change made
    // while the library is in use.
    put("settings", c.document);
    EXPECT_EQ(stored_appearance(file), c.expected) << c.document;
  }
  // No marker may appear, as reading the appearance must not run the migrations.
  for (auto* marker : kMarkers) EXPECT_EQ(row(*db, marker), std::nullopt) << marker;
}

}  // namespace
}  // namespace kovane::settings
