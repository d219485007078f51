// Single frames as PNG files: the recording's own picture, or drawn with its edits, always upright.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/export/export_support.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each case goes through export_frame as a JSON request, and the reply's error message is compared
// before the picture's size. Two files outlive the loop's checks: frame3.png is compared pixel by
// pixel afterwards, and taken.png serves the last request.
TEST(FrameExport, WritesTheMomentUprightOrRefusesIt) {
  testing::ScratchDir dir;
  // One byte is enough here, because the request at the end of the test needs only a file already
  // standing at its output path.
  std::ofstream(dir.path() / "taken.png") << "x";
  struct Case {
    const char* name;
    std::string input;
    json extra;
    std::string error;  // empty: a PNG of width x height
    int width;
    int height;
  };
  // The cut spans 0.5 to 1 second, so a request for 0.7 falls inside it.
  const json cut = testing::edits({{"cuts", {{{"start", 0.5}, {"end", 1}}}}});
  // Expected sizes follow from a 320x240 picture: a crop of half the width and the full height
  // gives 160x240, and the turned clip comes out as 240x320.
  const Case cases[] = {
      {"the recording's own", testing::clip("tone.mp4").string(), {{"at_seconds", 1.2}}, "", 320, 240},
      {"before the start", testing::clip("tone.mp4").string(), {{"at_seconds", -3}}, "", 320, 240},
      {"past the end", testing::clip("tone.mp4").string(), {{"at_seconds", 30}}, "", 320, 240},
      {"turned by its display matrix", testing::clip("rotated.mp4").string(), {{"at_seconds", 0.5}}, "", 240, 320},
      {"cropped",
       testing::clip("tone.mp4").string(),
       {{"at_seconds", 1.2},
        {"edits", testing::edits({{"crop", {{"x", 0.5}, {"y", 0}, {"width", 0.5}, {"height", 1}}}})}},
       "",
       160,
       240},
      {"in a cut",
       testing::clip("tone.mp4").string(),
       {{"at_seconds", 0.7}, {"edits", cut}},
       "That moment was cut from the video",
       0,
       0},
      {"trims outside the media",
       testing::clip("tone.mp4").string(),
       {{"at_seconds", 1}, {"trim_start_seconds", 5}},
       "The trim range is empty or outside the media duration",
       0,
       0},
  };
  // Files are numbered by a case's place in the table, so the fourth case writes frame3.png. A
  // case added ahead of it would change which picture is compared below.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = dir.path() / ("frame" + std::to_string(n++) + ".png");
    json params = {{"input_path", c.input}, {"output_path", output.string()}};
    params.update(c.extra);
    const std::string reply = testing::invoke("export_frame", params);
    EXPECT_EQ(testing::errorMessage(reply), c.error);
    if (!c.error.empty()) {
      // A refused request must not leave even a partial file behind.
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    auto info = image::readImageInfo(output);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
  }
  // Turned the way players turn it: the tool's own upright frame at the same moment looks the same.
  const fs::path reference = dir.path() / "reference.png";
  // With -ss ahead of -i, ffmpeg seeks in the input to 0.5 seconds, the moment the fourth case
  // asked for, and applies the display matrix by default when it decodes.
  ASSERT_TRUE(testing::runFfmpeg("-ss 0.5 -i '" + testing::clip("rotated.mp4").string() + "' -frames:v 1 '" +
                                 reference.string() + "'"));
  auto ours = image::decodeImageFile(dir.path() / "frame3.png");
  auto theirs = image::decodeImageFile(reference);
  ASSERT_TRUE(ours && theirs);
  // The loop below indexes both buffers with one counter, so their lengths must agree first.
  ASSERT_EQ(ours->pixels.size(), theirs->pixels.size());
  double difference = 0;
  for (std::size_t i = 0; i < ours->pixels.size(); ++i) difference += std::abs(ours->pixels[i] - theirs->pixels[i]);
  // This is the mean absolute difference per stored value, so small decoding or rounding
  // differences pass. Empty pictures would give 0/0, which is not below 8 and fails too.
  EXPECT_LT(difference / ours->pixels.size(), 8);

  const json taken = {{"input_path", testing::clip("tone.mp4").string()},
                      {"output_path", (dir.path() / "taken.png").string()},
                      {"at_seconds", 1}};
  EXPECT_EQ(testing::errorMessage(testing::invoke("export_frame", taken)), "Output file already exists");
}

TEST(FrameExport, AFolderWhereNoFileCanBeMadeGetsTheFileCreationError) {
  // A folder that exists, in which no one, not even root, can make a file.
  const fs::path output = fs::path("/proc") / "kovane-frame-test.png";
  // With the folder known to exist, the error below can't be put down to a missing directory.
  ASSERT_TRUE(fs::is_directory(output.parent_path()));
  const json params = {{"input_path", testing::clip("tone.mp4").string()},
                       {"output_path", output.string()},
                       {"at_seconds", 1},
                       {"edits", testing::edits({{"crop", {{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 1}}}})}};
  // The whole error object is compared, so the code, the message and the absence of further fields
  // all count.
  EXPECT_EQ(json::parse(testing::invoke("export_frame", params))["error"],
            (json{{"code", "ExportFailed"}, {"message", "The image file couldn't be created"}}));
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace kovane::native
