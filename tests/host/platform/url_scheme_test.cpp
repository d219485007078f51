/*
 * Follows a link from the text the system delivers to the action it starts. read_link_event turns
 * a JSON payload into a list of links or an error, action_for_link maps one link to a route's
 * action, and handle_link acts on the first link of a list if the settings allow it. on_open_url
 * is the entry point for a raw event and joins these steps. Actions finish on detached tasks, so
 * their effects are read from the host under its mutex, while refusals are checked through the
 * log.
 */
#include "platform/url_scheme.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_app_handle.h"
#include "log_capture.h"
#include "support/deep_json.h"
#include "test_core.h"

namespace kovane::url_scheme {
namespace {

using actions::Action;

TEST(LinkRoutes, MapEveryRouteAndNothingElse) {
  struct Case {
    std::string_view link;
    std::optional<Action> action;
  };
  // Scheme and route ignore case, and one trailing slash is tolerated but not two. Beyond that
  // nothing is normalised: a query, a fragment, an extra segment or a space makes the link
  // unknown, and t%6Fggle is not decoded to toggle.
  const Case cases[] = {
      {"kovane-capture://screenshot/area", Action::ScreenshotArea},
      {"kovane-capture://screenshot/window", Action::ScreenshotWindow},
      {"kovane-capture://screenshot/full", Action::Screenshot},
      {"kovane-capture://screenshot/scroll", Action::ScreenshotScroll},
      {"kovane-capture://record/toggle", Action::ToggleRecording},
      {"kovane-capture://record/area", Action::RecordArea},
      {"kovane-capture://record/window", Action::RecordWindow},
      {"kovane-capture://record/stop", Action::Stop},
      {"kovane-capture://record/pause", Action::Pause},
      {"kovane-capture://record/resume", Action::Resume},
      {"kovane-capture://open/recordings", Action::OpenRecordings},
      {"kovane-capture://open/settings", Action::OpenSettings},
      {"kovane-capture://open/app", Action::OpenApp},
      {"KOVANE-CAPTURE://RECORD/TOGGLE/", Action::ToggleRecording},
      {"Kovane-Capture://Open/App", Action::OpenApp},
      {"kovane-capture://record/toggle//", std::nullopt},
      {"kovane-capture://record/toggle?now=1", std::nullopt},
      {"kovane-capture://record/toggle#top", std::nullopt},
      {"kovane-capture://record", std::nullopt},
      {"kovane-capture://record/", std::nullopt},
      {"kovane-capture://", std::nullopt},
      {"kovane-capture:///", std::nullopt},
      {"kovane-capture://record/t%6Fggle", std::nullopt},
      {"kovane-capture://record/toggle/extra", std::nullopt},
      {"kovane-capture:// record/toggle", std::nullopt},
      {"other-app://record/toggle", std::nullopt},
      {"https://example.com/record/toggle", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(action_for_link(c.link), c.action);
  }
}

TEST(LinkEvents, ReadArrayOfUrlsOrWhatSpoiledIt) {
  using Links = std::vector<std::string>;
  struct Case {
    std::string_view name;
    std::string payload;
    // Holds either the links or the piece of input that spoiled them, so the table can check both
    // outcomes with a single comparison.
    std::expected<Links, std::string> links;
  };
  // Starts with a valid link, then nests very deeply. The reader must refuse the payload as a
  // whole, and the error carries the text back unchanged.
  const std::string deep = R"(["kovane-capture://open/app",)" + testing::nested_json(100000) + "]";
  // The error is as narrow as the fault allows: the offending element when the array itself is
  // readable, such as "not a url" or 1, and the entire payload when it is not an array or cannot
  // be parsed. An empty array is valid and gives no links.
  const Case cases[] = {
      {"one link", R"(["kovane-capture://record/toggle"])", Links{"kovane-capture://record/toggle"}},
      {"two links", R"(["kovane-capture://open/app","kovane-capture://record/stop"])",
       Links{"kovane-capture://open/app", "kovane-capture://record/stop"}},
      {"empty array", "[]", Links{}},
      {"one bad url spoils all", R"(["kovane-capture://open/app","not a url"])", std::unexpected("not a url")},
      {"not an array", R"({"url":"kovane-capture://open/app"})",
       std::unexpected(R"({"url":"kovane-capture://open/app"})")},
      {"array of numbers", "[1]", std::unexpected("1")},
      {"not json", "kovane-capture://open/app", std::unexpected("kovane-capture://open/app")},
      {"nested too deep", deep, std::unexpected(deep)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_link_event(c.payload), c.links);
  }
}

// An event the reader refuses acts on none of its links, and says which one spoiled it.
TEST(LinkEvents, ARefusedEventIsLoggedNotDroppedSilently) {
  platform_testing::LogCapture log;
  platform_testing::FakeAppHandle app;
  // 210 characters long, so the expected log line also shows the cut to 120.
  const std::string bad = "not a url " + std::string(200, 'x');
  on_open_url(app, nlohmann::json({"kovane-capture://open/app", bad}).dump());
  EXPECT_EQ(log.matching("ignored"),
            (std::vector<std::string>{"[kovane_capture_lib::platform::url_scheme][WARN] link " + bad.substr(0, 120) +
                                      " ignored: not a kovane-capture route"}));
  // An " -> " line marks a started action. Its absence proves that the valid link ahead of the bad
  // one was not acted on.
  EXPECT_TRUE(log.matching(" -> ").empty());
}

// Provides a fresh handle and log capture for each test, plus a core whose settings permit or
// forbid link actions.
class HandleLink : public ::testing::Test {
 protected:
  platform_testing::TestCore with_url_actions(bool allowed) {
    auto settings = settings::default_settings();
    settings.integrations.allow_url_actions = allowed;
    return platform_testing::make_test_core(std::move(settings));
  }
  // Returns a copy made under the lock, so callers can compare the list without holding the mutex
  // the detached task needs.
  std::vector<std::optional<std::string>> navigations(testing::RecordingHost& host) {
    std::lock_guard lock(host.mutex);
    return host.navigations;
  }

  platform_testing::FakeAppHandle app;
  platform_testing::LogCapture log;
};

// With link actions off, a known route is downgraded rather than refused: record/toggle becomes
// OpenApp, which navigates without a path, hence the single nullopt.
TEST_F(HandleLink, OnlyOpensTheAppWhileLinkActionsAreOff) {
  auto [core, host] = with_url_actions(false);

  handle_link(app, core, {"kovane-capture://record/toggle"});

  ASSERT_TRUE(platform_testing::eventually([&] { return !navigations(*host).empty(); }));
  EXPECT_EQ(navigations(*host), std::vector<std::optional<std::string>>{std::nullopt});
  // Lines are checked by position because their order matters: the reason for the downgrade comes
  // first, then the action actually started.
  EXPECT_EQ(log.lines()[0],
            "[kovane_capture_lib::platform::url_scheme][INFO] link kovane-capture://record/toggle only opened the app: "
            "URL actions are off in Settings \u203A Privacy");
  EXPECT_EQ(log.lines()[1],
            "[kovane_capture_lib::platform::url_scheme][INFO] link kovane-capture://record/toggle -> OpenApp");
}

TEST_F(HandleLink, ActsOnTheFirstLinkOfAnArgumentList) {
  auto [core, host] = with_url_actions(true);
  // As a second launch hands its arguments over: links only, in order.
  const std::vector<std::string> argv{"kovane-capture://OPEN/SETTINGS/", "kovane-capture://open/recordings"};

  handle_link(app, nullptr, argv);  // before the shared state exists: dropped
  // The same list passes through the event reader as JSON; value() throws if the reader refuses
  // it, which fails the test here.
  handle_link(app, core, read_link_event(nlohmann::json(argv).dump()).value());

  ASSERT_TRUE(platform_testing::eventually([&] { return !navigations(*host).empty(); }));
  // One entry only: the first link leads to /settings despite its capitals and trailing slash, and
  // the second is never followed.
  EXPECT_EQ(navigations(*host), std::vector<std::optional<std::string>>{"/settings"});
  EXPECT_EQ(log.matching("link arrived before the app was ready; ignored").size(), 1u);
  EXPECT_EQ(log.matching("-> OpenSettings").size(), 1u);
  EXPECT_TRUE(log.matching("OpenRecordings").empty());
}

TEST_F(HandleLink, IgnoresUnknownRoutesWithAShortenedWarning) {
  auto [core, host] = with_url_actions(true);
  // 24 characters of valid prefix and 200 of filler, so the warning keeps the prefix and 96 of the
  // x's.
  const std::string long_link = "kovane-capture://record/" + std::string(200, 'x');

  handle_link(app, core, {long_link});
  handle_link(app, core, {"mailto:someone@example.com"});
  // An empty list must pass quietly. The exact comparison below allows only the two warnings of
  // the earlier calls, in call order.
  handle_link(app, core, {});

  const std::string shortened = long_link.substr(0, 120);
  EXPECT_EQ(
      log.matching("ignored: not a kovane-capture route"),
      (std::vector<std::string>{
          "[kovane_capture_lib::platform::url_scheme][WARN] link " + shortened + " ignored: not a kovane-capture route",
          "[kovane_capture_lib::platform::url_scheme][WARN] link mailto:someone@example.com ignored: not a "
          "kovane-capture route",
      }));
  EXPECT_TRUE(log.matching(" -> ").empty());
}

}  // namespace
}  // namespace kovane::url_scheme
