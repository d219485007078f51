/*
 * Two handlers are called with a fake app that records every window request, and the tests compare
 * those records. on_second_instance brings the main window forward. on_window_event decides, from
 * the window's label and the kind of event, whether to hide, to quit or to do nothing. It can also
 * stop a close by writing through the event's pointer.
 */
#include "lib/window_handlers.h"

#include <gtest/gtest.h>

#include "host/platform/fake_app_handle.h"

namespace kovane {
namespace {

using shell::WindowEventKind;
using shell::WindowRequest;

TEST(SecondInstance, ShowsUnminimisesAndFocusesMainEachOnItsOwn) {
  struct Case {
    const char* name;
    bool main_window;
    std::optional<WindowRequest> failing;
    std::vector<WindowRequest> requests;
  };
  const std::vector<WindowRequest> all{WindowRequest::Show, WindowRequest::Unminimize, WindowRequest::Focus};
  // The fake records a request even when it refuses it, so a full list shows that the handler went
  // on after the failure. Without a main window nothing is requested.
  const Case cases[] = {
      {"all succeed", true, std::nullopt, all},
      {"a refused show still unminimises and focuses", true, WindowRequest::Show, all},
      {"a refused unminimise still focuses", true, WindowRequest::Unminimize, all},
      {"no main window", false, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_testing::FakeAppHandle app;
    app.main_window = c.main_window;
    app.failing_request = c.failing;
    on_second_instance(app, {"kovane-capture", "--ignored"}, "/ignored");
    EXPECT_EQ(app.window_requests, c.requests);
  }
}

// Closing main hides it only while a tray icon can bring it back; with none, and on Ctrl+Q, the
// program quits (before the shared state exists, at once).
TEST(WindowEvents, ClosingMainHidesItToTheTrayOrQuitsAndOtherEventsAreLeftAlone) {
  struct Case {
    const char* name;
    std::string label;
    WindowEventKind kind;
    bool tray;
    bool prevented;
    std::vector<WindowRequest> requests;
    bool quits;
  };
  // A close of main is prevented in both tray rows. With a tray the window is hidden; without one
  // the handler asks the app to exit instead. Ctrl+Q quits from either window, even with a tray,
  // and doesn't prevent anything.
  const Case cases[] = {
      {"close of main with a tray", "main", WindowEventKind::CloseRequested, true, true, {WindowRequest::Hide}, false},
      {"close of main without a tray", "main", WindowEventKind::CloseRequested, false, true, {}, true},
      {"Ctrl+Q in main", "main", WindowEventKind::QuitRequested, true, false, {}, true},
      {"Ctrl+Q in another window", "panel", WindowEventKind::QuitRequested, true, false, {}, true},
      {"close of another window", "panel", WindowEventKind::CloseRequested, false, false, {}, false},
      {"focus of main", "main", WindowEventKind::Focused, false, false, {}, false},
      {"main destroyed", "main", WindowEventKind::Destroyed, false, false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_testing::FakeAppHandle app;
    app.main_window = true;
    app.tray_on_screen = c.tray;
    // Starts false and is handed over by address, so a true value afterwards can come only from
    // the handler.
    bool prevented = false;
    shell::WindowEvent event{c.kind, &prevented};
    on_window_event(app, c.label, event);
    EXPECT_EQ(prevented, c.prevented);
    EXPECT_EQ(app.window_requests, c.requests);
    EXPECT_EQ(app.exit_code.has_value(), c.quits);
  }

  // A refused hide is ignored: the close stays prevented.
  platform_testing::FakeAppHandle app;
  app.main_window = true;
  app.tray_on_screen = true;
  app.failing_request = WindowRequest::Hide;
  bool prevented = false;
  shell::WindowEvent event{WindowEventKind::CloseRequested, &prevented};
  on_window_event(app, "main", event);
  EXPECT_TRUE(prevented);
}

}  // namespace
}  // namespace kovane
