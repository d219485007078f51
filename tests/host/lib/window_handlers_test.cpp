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

TEST(WindowEvents, ClosingMainOnlyHidesItAndOtherEventsAreLeftAlone) {
  struct Case {
    const char* name;
    std::string label;
    WindowEventKind kind;
    bool prevented;
    std::vector<WindowRequest> requests;
  };
  const Case cases[] = {
      {"close of main", "main", WindowEventKind::CloseRequested, true, {WindowRequest::Hide}},
      {"close of another window", "panel", WindowEventKind::CloseRequested, false, {}},
      {"focus of main", "main", WindowEventKind::Focused, false, {}},
      {"main destroyed", "main", WindowEventKind::Destroyed, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_testing::FakeAppHandle app;
    app.main_window = true;
    bool prevented = false;
    shell::WindowEvent event{c.kind, &prevented};
    on_window_event(app, c.label, event);
    EXPECT_EQ(prevented, c.prevented);
    EXPECT_EQ(app.window_requests, c.requests);
  }

  // A refused hide is ignored: the close stays prevented.
  platform_testing::FakeAppHandle app;
  app.main_window = true;
  app.failing_request = WindowRequest::Hide;
  bool prevented = false;
  shell::WindowEvent event{WindowEventKind::CloseRequested, &prevented};
  on_window_event(app, "main", event);
  EXPECT_TRUE(prevented);
}

}  // namespace
}  // namespace kovane
