#include "database/screenshot_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kovane::database {
namespace {

Screenshot shot(std::string title, std::optional<std::string> thumbnail) {
  Screenshot s;
  s.id = "s-" + title;
  s.file_path = "/home/me/Pictures/" + title + ".png";
  s.title = std::move(title);
  s.width = 4294967295u;
  s.height = 1;
  s.file_size = 18446744073709551615ull;
  s.format = "png";
  s.thumbnail_path = std::move(thumbnail);
  s.file_exists = true;
  s.created_at = "2026-12-16T10:00:00.000Z";
  return s;
}

// The list text is written straight from the records: it must read as the tree writer's JSON,
// with the keys in their declared order.
TEST(ScreenshotText, ListTextReadsAsTheTreeWritersJsonInDeclaredOrder) {
  struct Case {
    const char* name;
    std::vector<Screenshot> list;
  };
  const Case cases[] = {
      {"no screenshots", {}},
      {"quotes, backslashes and control characters", {shot("say \"hi\" \\ tab\tbell\x01", "/t.jpg")}},
      {"text beyond ASCII and no thumbnail", {shot("Bildschirm \u00e4 \u2014 \U0001f4f8", std::nullopt)}},
      {"several", {shot("a", "/a.jpg"), shot("b", std::nullopt)}},
      // Each byte escapes to six: the text takes the most room a text can.
      {"a long text of control characters", {shot(std::string(5000, '\x01'), std::string(300, '"'))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = serialize_screenshots(c.list);
    const auto read = nlohmann::ordered_json::parse(text);
    nlohmann::json tree = nlohmann::json::array();
    for (const auto& s : c.list) tree.push_back(screenshot_to_json<nlohmann::json>(s));
    EXPECT_EQ(nlohmann::json::parse(text), tree) << text;
    EXPECT_EQ(read.dump(), text);
    for (const auto& item : read) {
      std::vector<std::string> keys;
      for (const auto& [key, value] : item.items()) keys.push_back(key);
      EXPECT_EQ(keys, (std::vector<std::string>{"id", "file_path", "title", "width", "height", "file_size", "format",
                                                "thumbnail_path", "file_exists", "created_at"}));
    }
  }
}

}  // namespace
}  // namespace kovane::database
