/*
 * Runs button_layout over a table of desktop layout strings and compares the start and end lists
 * it returns. The expected lists keep the string's order but drop names such as menu or icon, and
 * buttons whose flag is false.
 */
#include "shell/window_buttons.h"

#include <gtest/gtest.h>

namespace kovane::shell {
namespace {

TEST(WindowButtons, FollowTheDesktopLayoutWithTheButtonsTheWindowOffers) {
  struct Case {
    const char* desktop;
    bool minimize, maximize, close;
    const char* start;
    const char* end;
  };
  // A repeated name counts once per side, not once overall: close,close:close gives close at the
  // start and again at the end.
  const Case cases[] = {
      {"menu:minimize,maximize,close", true, true, true, "", "minimize,maximize,close"},
      {"close,minimize,maximize:", true, true, true, "close,minimize,maximize", ""},
      {"appmenu:close", true, true, true, "", "close"},
      {"icon,close:menu,minimize", true, true, true, "close", "minimize"},
      {"menu:minimize,maximize,close", false, false, true, "", "close"},
      {"menu:minimize,maximize,close", true, false, false, "", "minimize"},
      // Without a colon GTK puts every button at the start.
      {"close", true, true, true, "close", ""},
      {"close,close:close", true, true, true, "close", "close"},
      {"", true, true, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    const auto layout = button_layout(c.desktop, c.minimize, c.maximize, c.close);
    EXPECT_EQ(layout.start, c.start);
    EXPECT_EQ(layout.end, c.end);
  }
}

}  // namespace
}  // namespace kovane::shell
