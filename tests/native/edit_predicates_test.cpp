/*
 * Checks two questions asked of a decoded edit set, whether it changes nothing and whether its
 * picture must be composed, and the range check on its times. Each case starts from the smallest
 * JSON document, patches one key, decodes the text and compares the answers with the table. The
 * two answers are independent: a cut, a speed or music makes the set more than a no-op yet needs
 * no composition, while crop, titles and a drawn cursor need both. Times out of range must already
 * fail in decoding, with a message that names the exact field.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/EditModels.h"
#include "bridge/Models.h"

namespace kovane::native {
namespace {

using json = nlohmann::json;

// The arrays are spelled json::array() because empty braces would not give an array in this JSON
// library.
json base() {
  return {{"cuts", json::array()}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}};
}

VideoEditsParams decode(const json& edits) {
  auto decoded = decodeParams<VideoEditsParams>(edits.dump());
  // The message is only streamed when the check fails, so error() is not called on a good result.
  // The check does not stop the test: after a failure the caller goes on with a default edit set.
  EXPECT_TRUE(decoded) << decoded.error().message;
  return decoded.value_or(VideoEditsParams{});
}

TEST(EditPredicates, TheSmallestDocumentIsTheEmptyEditSet) {
  const auto edits = decode(base());
  EXPECT_EQ(edits, VideoEditsParams::empty());
  EXPECT_TRUE(edits.isNoOp());
  EXPECT_FALSE(edits.needsVideoComposition());
  EXPECT_TRUE(VideoEditsParams::empty().isNoOp());
}

TEST(EditPredicates, WhatChangesPictureOrSound) {
  const json captionsShown = {{"segments", {{{"start", 0}, {"end", 1}, {"text", " hi "}}}}, {"burn_in", true}};
  // Blank covers the ideographic space U+3000 as well as ASCII white space, so these captions draw
  // nothing even though burn_in is set.
  const json captionsBlank = {{"segments", {{{"start", 0}, {"end", 1}, {"text", " \n\t\u3000"}}}}, {"burn_in", true}};
  const json captionsKept = {{"segments", {{{"start", 0}, {"end", 1}, {"text", "hi"}}}}};
  struct Case {
    const char* name;
    json patch;
    bool noOp;
    bool needsComposition;
  };
  // Pairs on either side of a threshold fix the tolerance: speed 1.0000005 still counts as 1 but
  // 1.00001 does not, and volume 0.999 counts as full but 0.9989 does not.
  const Case cases[] = {
      {"speed just above one is still none", {{"speed", 1.0000005}}, true, false},
      {"speed 1.00001", {{"speed", 1.00001}}, false, false},
      {"volume 0.999", {{"volume", 0.999}}, true, false},
      {"volume 0.9989", {{"volume", 0.9989}}, false, false},
      {"a cut", {{"cuts", {{{"start", 1}, {"end", 2}}}}}, false, false},
      {"a speed region, even one that does nothing",
       {{"speed_regions", {{{"start", 2}, {"end", 1}, {"speed", 0}}}}},
       false,
       false},
      {"fades", {{"fades", json::object()}}, false, false},
      {"music", {{"music", {{"path", "/m.mp3"}, {"volume", 1}}}}, false, false},
      {"crop", {{"crop", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}}}, false, true},
      {"a title",
       {{"titles", {{{"text", "A"}, {"start", 0}, {"end", 1}, {"position", "top"}, {"size", "small"}}}}},
       false,
       true},
      {"a cursor that is not drawn", {{"cursor", {{"draw", false}, {"smoothing", 0.5}}}}, true, false},
      {"a drawn cursor", {{"cursor", {{"draw", true}, {"smoothing", 0.5}}}}, false, true},
      {"captions not burned in", {{"captions", captionsKept}}, true, false},
      {"captions burned in with blank text", {{"captions", captionsBlank}}, true, false},
      {"captions burned in", {{"captions", captionsShown}}, false, true},
      {"keystrokes with an empty path", {{"keystrokes", {{"track_path", ""}}}}, false, true},
      {"a region",
       {{"regions",
         {{{"kind", "arrow"},
           {"start", 0},
           {"end", 1},
           {"rect", {{"x", 0.5}, {"y", 0.5}, {"width", -0.2}, {"height", -0.2}}}}}}},
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json doc = base();
    // update() replaces whole top-level keys, so a patch of "cuts" takes the place of the empty
    // array and the other keys stay as in base().
    doc.update(c.patch);
    const auto edits = decode(doc);
    EXPECT_EQ(edits.isNoOp(), c.noOp);
    EXPECT_EQ(edits.needsVideoComposition(), c.needsComposition);
  }
  // NaN is set on the struct directly, as JSON has no number for it. Every ordered comparison with
  // NaN is false, so a check written as "differs by more than the tolerance" would wrongly call it
  // a no-op.
  VideoEditsParams nanSpeed;
  nanSpeed.speed = std::nan("");
  EXPECT_FALSE(nanSpeed.isNoOp());
  VideoEditsParams nanVolume;
  nanVolume.volume = std::nan("");
  EXPECT_FALSE(nanVolume.isNoOp());
}

// A tick count of a time beyond a billion seconds no longer fits the composition's integers.
TEST(EditPredicates, TimesThatCannotBeTicksAreRefused) {
  struct Case {
    const char* name;
    json edits;
    std::string message;
  };
  // Begins with the quote that closes the field path each case puts in front of it.
  const std::string why = "': a time must be a finite number of seconds between -1000000000 and 1000000000";
  json cut = base();
  cut["cuts"] = {{{"start", 0}, {"end", 1e300}}};
  json title = base();
  title["titles"] = {{{"text", "A"}, {"start", -2e9}, {"end", 1}, {"position", "top"}, {"size", "small"}}};
  json music = base();
  music["music"] = {{"path", "/m.mp3"}, {"volume", 1}, {"offset", 5e9}};
  json region = base();
  region["speed_regions"] = {{{"start", 0}, {"end", 1e10}, {"speed", 2}}};
  const Case cases[] = {
      {"cut end", cut, "Invalid value for 'edits.cuts.Index 0.end" + why},
      {"title start", title, "Invalid value for 'edits.titles.Index 0.start" + why},
      {"music offset", music, "Invalid value for 'edits.music.offset" + why},
      {"speed region end", region, "Invalid value for 'edits.speed_regions.Index 0.end" + why},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json params = {{"input_path", "/in.mp4"}, {"output_path", "/out.mp4"}, {"preset", "1080p"},
                   {"job_id", "j"},           {"container", "mp4"},        {"edits", c.edits}};
    auto decoded = decodeParams<ExportVideoParams>(params.dump());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, c.message);
  }
  // Both bounds are inclusive: exactly -1e9 and 1e9 seconds still decode.
  json edge = base();
  edge["cuts"] = {{{"start", -1e9}, {"end", 1e9}}};
  EXPECT_EQ(decode(edge).cuts.size(), 1u);
}

}  // namespace
}  // namespace kovane::native
