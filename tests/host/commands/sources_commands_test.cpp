// The source commands' replies as the page receives them: each record's keys in the native
// layer's order, sizes as floating-point numbers, numbers that are not finite as null.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/core/test_core.h"

namespace kovane::commands {
namespace {

using nlohmann::json;

// Written by the native layer with integer sizes, and keys in an order of its own.
const json kDisplay = json::parse(R"({"frame":{"height":982,"width":1512,"x":-1512,"y":0},"id":2,"is_main":true,
  "name":"Built-in","pixel_height":1964,"pixel_width":3024,"refresh_rate":60,"scale_factor":2,"width":1512,"height":982})");

// Compared as text, so number formats count as well as order: the sizes and rates arrive as
// integers and must leave as 1512.0 or 60.0, while the pixel sizes stay whole.
constexpr std::string_view kDisplayText =
    R"({"id":2,"name":"Built-in","width":1512.0,"height":982.0,"pixel_width":3024,"pixel_height":1964,)"
    R"("scale_factor":2.0,"refresh_rate":60.0,"is_main":true,"frame":{"x":-1512.0,"y":0.0,"width":1512.0,"height":982.0}})";

// Runs a source command against scripted native answers and returns the exact reply text.
class SourcesCommands : public ::testing::Test {
 protected:
  std::string text(const std::string& name, json args) {
    Call call(name, std::move(args), t.core);
    auto result = runtime::block_on(find_command(name)->handler(call));
    // The error is read only when the check fails, since the message after << is not evaluated
    // otherwise.
    EXPECT_TRUE(result) << result.error().json_text;
    return result ? result_text(*result) : std::string();
  }

  kovane::testing::TestCore t;
};

TEST_F(SourcesCommands, DisplaysAndWindowsKeepTheNativeKeyOrder) {
  t.native->answer("enumerate_displays", json::array({kDisplay}));
  // The pointer's answer holds just an id, so get_active_display has to find the full record with
  // id 2 among the displays.
  t.native->answer("display_at_pointer", json{{"display_id", 2}});
  // No display_id is given here; the reply must still carry the key, as null, between frame and
  // scale_factor.
  t.native->answer("enumerate_windows",
                   json::parse(R"([{"title":"Doc","id":7,"app_name":"Editor","bundle_id":"org.editor",
    "pid":42,"frame":{"y":2,"x":1,"height":4,"width":3},"scale_factor":1,"is_on_screen":true}])"));
  // The answer names no action, and the expected reply fills in "capture".
  t.native->answer("select_area", json::parse(R"({"rect":{"width":640,"height":360,"x":10.5,"y":20},"display_id":2})"));

  struct Case {
    const char* command;
    std::string want;
    json args = json::object();
  };
  const Case cases[] = {
      {"list_displays", "[" + std::string(kDisplayText) + "]"},
      {"get_active_display", std::string(kDisplayText)},
      {"list_windows",
       R"([{"id":7,"title":"Doc","app_name":"Editor","bundle_id":"org.editor","pid":42,)"
       R"("frame":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},"display_id":null,"scale_factor":1.0,"is_on_screen":true}])"},
      {"select_area",
       R"({"display_id":2,"rect":{"x":10.5,"y":20.0,"width":640.0,"height":360.0},"action":"capture"})",
       {{"aspect_ratio", "free"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The whole text is compared, because parsing it would lose both the key order and the
    // difference between 1 and 1.0.
    EXPECT_EQ(text(c.command, c.args), c.want);
  }
}

}  // namespace
}  // namespace kovane::commands
