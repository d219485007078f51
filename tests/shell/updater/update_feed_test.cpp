// The update feed as the running build reads it, and which announced versions count as newer.

#include <gtest/gtest.h>

#include "shell/updater/update_feed.h"
#include "support/deep_json.h"

namespace kovane::shell::updater {
namespace {

// Hands feed texts to read_update_feed together with one platform key and compares either the
// fields it returns or the exact words of its refusal. A second test leaves the feed aside and
// compares parsed versions with a running 0.7.0, the ordering that decides whether an announced
// version is newer.
TEST(UpdateFeed, ReadsTheRunningPlatformsPackageAndRefusesEverythingElse) {
  const std::string platform = platform_key("x86_64");
  EXPECT_EQ(platform, "linux-x86_64");
  struct Case {
    const char* name;
    std::string json;
    const char* failure;  // nullptr: read
  };
  // A sound platforms member without outer braces, glued into most cases so that only the part
  // under test is wrong.
  const std::string entry = R"("platforms":{"linux-x86_64":{"url":"https://x/p.tar.gz","signature":"c2ln"}})";
  // A list is valid JSON but gets the same refusal as HTML, since the feed has to be an object. So
  // does nesting 100000 levels deep, even though its brackets may match. Notes may be missing or
  // null, but no other kind than text; an empty signature counts as none.
  const Case cases[] = {
      {"full", R"({"version":"0.8.0","notes":"Faster.",)" + entry + "}", nullptr},
      {"null notes", R"({"version":"0.8.0","notes":null,)" + entry + "}", nullptr},
      {"no notes", R"({"version":"0.8.0",)" + entry + "}", nullptr},
      {"not JSON", "<html>", "the update feed is not JSON"},
      {"a list", "[1]", "the update feed is not JSON"},
      {"nested past the limit", R"({"version":"0.8.0","notes":)" + kovane::testing::nested_json(100000) + "}",
       "the update feed is not JSON"},
      {"no version", "{" + entry + "}", "the update feed has no \"version\" text"},
      {"version not text", R"({"version":8,)" + entry + "}", "the update feed has no \"version\" text"},
      {"v-prefixed version", R"({"version":"v0.8",)" + entry + "}",
       "the update feed's version \"v0.8\" is not a version"},
      {"two-part version", R"({"version":"0.8",)" + entry + "}", "the update feed's version \"0.8\" is not a version"},
      {"notes not text", R"({"version":"0.8.0","notes":[],)" + entry + "}", "the update feed's notes are not text"},
      {"no platforms", R"({"version":"0.8.0"})", "the update feed lists no platforms"},
      {"another platform only",
       R"({"version":"0.8.0","platforms":{"darwin-aarch64":{"url":"https://x","signature":"s"}}})",
       "the update feed has no package for linux-x86_64"},
      {"no url", R"({"version":"0.8.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the update feed has no \"url\" for linux-x86_64"},
      {"empty signature", R"({"version":"0.8.0","platforms":{"linux-x86_64":{"url":"https://x","signature":""}}})",
       "the update feed has no \"signature\" for linux-x86_64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = read_update_feed(c.json, platform);
    if (!c.failure) {
      ASSERT_TRUE(feed) << feed.error();
      // The readable cases differ only in their notes, so the same three values hold for each of
      // them.
      EXPECT_EQ(feed->version, "0.8.0");
      EXPECT_EQ(feed->url, "https://x/p.tar.gz");
      EXPECT_EQ(feed->signature, "c2ln");
    } else {
      ASSERT_FALSE(feed);
      EXPECT_EQ(feed.error(), c.failure);
    }
  }
  EXPECT_EQ(read_update_feed(R"({"version":"0.8.0","notes":"Faster.",)" + entry + "}", platform)->notes, "Faster.");
  // Missing notes are told apart from empty ones.
  EXPECT_EQ(read_update_feed(R"({"version":"0.8.0",)" + entry + "}", platform)->notes, std::nullopt);
}

TEST(UpdateFeed, NewerMeansSemanticVersionPrecedence) {
  const auto running = *config::SemVer::parse("0.7.0");
  struct Case {
    const char* announced;
    bool newer;
  };
  // A pre-release ranks below its own release, so 0.7.0-rc.1 is older, yet 0.7.1-rc.1 is newer
  // because the patch number is compared first. Build data after "+" doesn't count, which makes
  // 0.7.0+build.5 equal. Numbers compare as numbers: 10 is above 7, though "0.10.0" sorts before
  // "0.7.0" as text.
  const Case cases[] = {
      {"0.8.0", true},  {"0.7.0", false},         {"0.7.1-rc.1", true},  {"0.7.0-rc.1", false},
      {"0.6.9", false}, {"0.7.0+build.5", false}, {"1.0.0-alpha", true}, {"0.10.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    auto announced = config::SemVer::parse(c.announced);
    ASSERT_TRUE(announced);
    // Strictly greater, so an equal version is not an update.
    EXPECT_EQ(*announced > running, c.newer);
  }
}

}  // namespace
}  // namespace kovane::shell::updater
