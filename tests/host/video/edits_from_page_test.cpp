#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export/export_request.h"
#include "host/core/temp_tree.h"
#include "support/build_paths.h"
#include "video/edit_checks.h"

namespace kovane::video {
namespace {

// The page's test writes this request from an edit that uses every feature the editor has.
nlohmann::json page_request() {
  std::ifstream in(std::string(kovane::test_paths::page_fixtures()) + "/maximal_export_request.json");
  return nlohmann::json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

TEST(EditsFromPage, TheEditorsFullestRequestReadsAndPassesTheChecks) {
  auto request = exports::parse_export_request_value(page_request());
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->trim_start_seconds, 0.5);
  EXPECT_EQ(request->target_size_mb, 50);
  const VideoEdits& edits = request->edits;
  EXPECT_EQ(edits.titles.size(), 2u);
  EXPECT_EQ(edits.regions.size(), 3u);
  EXPECT_EQ(edits.regions[2].text, "Click here");
  ASSERT_TRUE(edits.camera);
  EXPECT_TRUE(edits.camera->background_blur);
  EXPECT_EQ(edits.camera->layouts.size(), 2u);
  ASSERT_TRUE(edits.music);
  EXPECT_TRUE(edits.music->duck);
  ASSERT_TRUE(edits.captions);
  EXPECT_EQ(edits.captions->segments.size(), 2u);  // the blank one never leaves the page
  EXPECT_TRUE(edits.captions->burn_in);

  // The music must be a file that exists; the page's path names one on the machine it was made on.
  testing::TempTree tree;
  VideoEdits here = edits;
  here.music->path = tree.write("music.m4a", "audio").string();
  auto checked = validate_edits(here, *request->trim_start_seconds, *request->trim_end_seconds);
  ASSERT_TRUE(checked) << checked.error().message;
}

}  // namespace
}  // namespace kovane::video
