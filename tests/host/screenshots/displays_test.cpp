// The display a screenshot takes when none is named: the pointer's, else the main one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "host/platform/fake_native.h"
#include "screenshots/displays.h"

namespace kovane::screenshots {
namespace {

using nlohmann::json;

// A complete display record, in which only the id and the main flag differ between cases.
json display(std::uint32_t id, bool main) {
  return {{"id", id},           {"name", "d"},
          {"width", 100},       {"height", 100},
          {"pixel_width", 100}, {"pixel_height", 100},
          {"scale_factor", 1},  {"refresh_rate", 60},
          {"is_main", main},    {"frame", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}}}};
}

TEST(ActiveDisplay, PointerFirstThenTheMainDisplay) {
  const AppError gone{AppErrorCode::CaptureInitializationFailed, "no display"};
  struct Case {
    // Shown by SCOPED_TRACE when a case fails.
    const char* name;
    AppResult<json> pointer;
    AppResult<json> displays;
    AppResult<std::uint32_t> expected;
    // Whether the display list should be fetched at all; a usable answer from the pointer makes
    // that call unnecessary.
    bool asksForDisplays;
  };
  // An id of 0 means no display under the pointer and leads to the list, as a failed lookup does.
  // There the main display wins wherever it stands (3, listed after 2), and without a main one the
  // first is taken (4). The pointer's 7 is accepted although the list holds only 3. An empty list
  // gives DisplayUnavailable, while a failed listing passes on its own error.
  const Case cases[] = {
      {"pointer answers", json{{"display_id", 7}}, json::array({display(3, true)}), 7u, false},
      {"no display under the pointer", json{{"display_id", 0}}, json::array({display(2, false), display(3, true)}), 3u,
       true},
      {"pointer lookup fails", std::unexpected(gone), json::array({display(2, false), display(3, true)}), 3u, true},
      {"no display marked main", json{{"display_id", 0}}, json::array({display(4, false), display(5, false)}), 4u,
       true},
      {"no displays", std::unexpected(gone), json::array(),
       std::unexpected(AppError{AppErrorCode::DisplayUnavailable, "The selected display is no longer available."}),
       true},
      {"displays fail", json{{"display_id", 0}}, std::unexpected(gone), std::unexpected(gone), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto native = std::make_shared<platform_testing::FakeNative>();
    // Both answers are prepared in each case, so an unneeded listing would succeed and only the
    // count below reveals it.
    native->answer("display_at_pointer", c.pointer);
    native->answer("enumerate_displays", c.displays);
    auto core = std::make_shared<Core>();
    core->native = native;
    const auto got = runtime::block_on(active_display(core));
    // Stops on a mismatch, because the branches read either the value or the error of both
    // results.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_EQ(got.error().code, c.expected.error().code);
      EXPECT_EQ(got.error().message, c.expected.error().message);
    }
    const auto methods = native->methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "enumerate_displays"), c.asksForDisplays ? 1 : 0);
  }
}

}  // namespace
}  // namespace kovane::screenshots
