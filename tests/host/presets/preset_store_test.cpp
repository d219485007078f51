/*
 * Checks how the preset library is kept as one JSON text in the style_presets row.
 * load_style_presets reads that row into a list, and put_style_preset changes it and returns the
 * new list together with the id used. The tests plant text with put_raw() and compare what is
 * stored afterwards, since the store must keep entries it can't list and set aside text it can't
 * read.
 */
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/settings/settings_fixture.h"
#include "presets/store.h"

namespace kovane::presets {
namespace {

using nlohmann::json;
using testing::open_settings_db;
using testing::row;
using testing::TempHome;

// Leaves the cursor and the export choice at their defaults. The background and padding give the
// frame something to draw, so validation does not drop it.
StyleContent content_named(std::string name) {
  StyleContent content;
  content.name = std::move(name);
  FrameStyle frame;
  frame.background = SolidBackground{"#141417"};
  frame.padding = 0.06;
  content.frame = frame;
  return content;
}

class PresetStoreTest : public ::testing::Test {
 protected:
  // Goes around put_style_preset so that malformed text can be stored. A failed ASSERT leaves just
  // this helper, and the calling test goes on.
  void put_raw(std::string_view text) { ASSERT_TRUE(settings::put_app_setting(store.db(), "style_presets", text)); }
  // A missing row reads as empty text here; a test that cares about absence calls row() itself.
  std::string raw() { return row(store.db(), "style_presets").value_or(""); }

  TempHome home;
  // Declared after home because its initialiser uses it, and destroyed before it, so the store is
  // gone before the temporary directory.
  PresetStore store{open_settings_db(home.outside() / "library.sqlite3")};
};

TEST_F(PresetStoreTest, EmptyLibraryListsNothingAndWritesNothing) {
  auto list = load_style_presets(store.db());
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->presets.empty());
  EXPECT_EQ(preset_list_to_value(*list).dump(), R"({"presets":[],"default_id":null})");
  // Reading must not create the row: an empty library is reported without being stored.
  EXPECT_EQ(row(store.db(), "style_presets"), std::nullopt);
}

TEST_F(PresetStoreTest, UnreadableStoreIsKeptAsideAndEmptied) {
  // Nesting beyond 128 levels: the object, the list and 127 arrays inside it.
  const std::string too_deep = R"({"presets":[)" + std::string(127, '[') + std::string(127, ']') + "]}";
  // Besides broken syntax and excess depth, these cover presets as an object, a repeated key, a
  // numeric default and text after the end. One such flaw makes the whole text unreadable, not a
  // single entry.
  for (const std::string& text :
       {std::string("not json"), std::string(R"({"presets":{}})"), std::string(R"({"presets":[],"presets":[]})"),
        std::string(R"({"default_id":3})"), std::string(R"({"presets":[]} x)"), too_deep}) {
    SCOPED_TRACE(text);
    put_raw(text);
    auto list = load_style_presets(store.db());
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->presets.empty());
    // The original goes unchanged into a second row. That row holds the latest unreadable text, as
    // each round of the loop replaces the one before.
    EXPECT_EQ(row(store.db(), "style_presets.unreadable"), text);
    EXPECT_EQ(raw(), R"({"presets":[],"default_id":null})");
  }
}

TEST_F(PresetStoreTest, NestingOf128LevelsStillReads) {
  // The object and the list take two levels, so 126 arrays reach exactly 128. The nested array is
  // no preset and is not listed, but the stored text stays as it is.
  const std::string deepest =
      R"({"presets":[)" + std::string(126, '[') + std::string(126, ']') + R"(],"default_id":null})";
  put_raw(deepest);
  auto list = load_style_presets(store.db());
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->presets.empty());
  EXPECT_EQ(row(store.db(), "style_presets.unreadable"), std::nullopt);
  EXPECT_EQ(raw(), deepest);
}

TEST_F(PresetStoreTest, ListsEntriesAsValidInvalidPlaceholderOrNotAtAll) {
  put_raw(R"({"presets":[
    {"id":"a","name":"Good","invalid":true,"export":{"preset":"4k","container":"mp4"}},
    {"id":"b","name":"Audio","export":{"preset":"audio_only","container":"mp4"}},
    {"id":"c","name":"Broken","export":{"preset":"1080p"}},
    42,
    {"id":"d"},
    {"id":"e","name":"Bad flag","invalid":"yes"}
  ],"default_id":"b"})");
  auto list = load_style_presets(store.db());
  ASSERT_TRUE(list.has_value());
  // Entries a, b, c and e are listed. 42 is no object and d has no name, so neither appears.
  ASSERT_EQ(list->presets.size(), 4u);
  EXPECT_FALSE(list->presets[0].invalid);  // a stored "invalid" counts for nothing
  EXPECT_TRUE(list->presets[1].invalid);
  EXPECT_EQ(list->presets[1].content.export_choice.preset, exports::ExportPreset::AudioOnly);
  // The placeholder keeps the id and name and has defaults for the rest. preset_to_value leaves
  // out the invalid flag, which is why it is checked separately.
  EXPECT_EQ(
      preset_to_value(list->presets[2]).dump(),
      R"({"cursor":null,"export":{"container":"mp4","preset":"1080p","target_size_mb":null},"frame":null,"id":"c","name":"Broken","zoom":{"less_motion":false}})");
  EXPECT_TRUE(list->presets[2].invalid);
  EXPECT_EQ(list->presets[3].id, "e");
  EXPECT_EQ(list->default_id, std::nullopt);  // names an invalid preset

  // Entries that cannot be listed survive a save.
  ASSERT_TRUE(put_style_preset(store, std::nullopt, content_named("New")));
  const auto text = raw();
  EXPECT_NE(text.find("42"), std::string::npos);
  EXPECT_NE(text.find(R"({"id":"d"})"), std::string::npos);
  // The stored default still names b although the list reported none: it is hidden on reading, and
  // a save does not erase it.
  EXPECT_NE(text.find(R"("default_id":"b")"), std::string::npos);
}

TEST_F(PresetStoreTest, PutReplacesInPlaceOrAddsUnderAFreeName) {
  auto first = put_style_preset(store, std::nullopt, content_named("  Graphite  "));
  ASSERT_TRUE(first.has_value()) << first.error().message;
  const auto id = first->second;
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(first->first.presets[0].content.name, "Graphite");

  struct Case {
    const char* name;
    std::optional<std::string> id;
    std::string wanted;
    std::string stored;
  };
  const std::string forty(40, 'x');
  // The cases run in order on one library and build on each other. A clash is found regardless of
  // letter case, and the number counts up until the name is free. A taken name of 40 characters is
  // cut to 36, because the space, the brackets and the digit need four, which keeps the result at
  // the limit of 40.
  const Case cases[] = {
      {"case-insensitive clash gets (2)", std::nullopt, "GRAPHITE", "GRAPHITE (2)"},
      {"then (3)", std::nullopt, "graphite", "graphite (3)"},
      {"40 characters keep 36", std::nullopt, forty, forty},
      {"and the next keeps 36", std::nullopt, forty, std::string(36, 'x') + " (2)"},
      {"own name under own id is kept", id, "Graphite", "Graphite"},
      {"unknown id adds a new preset", std::string("no-such-id"), "Fresh", "Fresh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = put_style_preset(store, c.id, content_named(c.wanted));
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    const auto& presets = saved->first.presets;
    auto found = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == saved->second; });
    ASSERT_NE(found, presets.end());
    EXPECT_EQ(found->content.name, c.stored);
    if (c.id && *c.id == id) {
      EXPECT_EQ(saved->second, id);
      EXPECT_EQ(presets.front().id, id);  // replaced in its place
    } else {
      // A case without an id compares with the empty string, so this demands a non-empty id there
      // and a new one in place of the unknown id.
      EXPECT_NE(saved->second, c.id.value_or(""));
    }
  }
}

TEST_F(PresetStoreTest, RefusalsLeaveTheStoredTextAlone) {
  std::string entries;
  // Fifty entries with nothing but an id: they lack a name and so cannot be listed, yet they count
  // towards the limit.
  for (int i = 0; i < 50; ++i) entries += (i ? "," : "") + std::string("{\"id\":\"p") + std::to_string(i) + "\"}";
  put_raw(R"({"presets":[)" + entries + R"(],"default_id":null})");
  const auto before = raw();
  auto full = put_style_preset(store, std::nullopt, content_named("One more"));
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message, "You can keep up to 50 style presets. Delete one first.");
  EXPECT_EQ(raw(), before);
  // Replacing an entry is not limited, and an unreadable entry is replaced by readable content.
  auto replaced = put_style_preset(store, std::string("p7"), content_named("Seventh"));
  ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
  EXPECT_EQ(replaced->second, "p7");

  const auto after = raw();
  auto refused = content_named("Audio");
  refused.export_choice.preset = exports::ExportPreset::AudioOnly;
  // The library still holds 50 entries, so getting the quality message instead of the limit shows
  // that the content is checked first.
  auto bad = put_style_preset(store, std::nullopt, refused);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "A style preset exports video, so it can't use Original quality or Audio Only.");
  EXPECT_EQ(raw(), after);
}

}  // namespace
}  // namespace kovane::presets
