/*
 * Checks contact sheets made from a video through the preview_frames call, reading the time of
 * each tile back from its colour. The suite generates one clip with ffmpeg in a shared scratch
 * directory, and the tests use that directory for input and output. One test decodes the written
 * sheet and compares the centre of each tile with the red expected at its requested time; the
 * other sends malformed requests and expects an error code.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using testing::invoke;

// A 12 s clip whose red rises 20 a second, with a keyframe every 3 s: each picture tells its time.
class PreviewFrames : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share one encoded clip and must not change it. The comma
  // inside min() is escaped because ffmpeg would otherwise take it as the start of the next
  // filter.
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir();
    ASSERT_TRUE(testing::runFfmpeg(
        "-f lavfi -i color=c=black:s=160x90:r=10:d=12 -vf format=rgb24,geq=r='min(255\\,T*20)':g=0:b=0 "
        "-c:v libx264 -g 30 -pix_fmt yuv420p " +
        clip("ramp.mp4")));
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string clip(const std::string& name) { return (*dir_ / name).string(); }
  static testing::ScratchDir* dir_;
};
testing::ScratchDir* PreviewFrames::dir_ = nullptr;

TEST_F(PreviewFrames, EachTileShowsTheLatestPictureAtItsTime) {
  // 8 s lies far past 1.2 s: reached by a seek. 30 s lies past the end: the last picture.
  const std::vector<double> times{0, 0.5, 1.2, 8, 11.5, 30};
  const auto reply = json::parse(invoke("preview_frames", {{"path", clip("ramp.mp4")},
                                                           {"output_path", clip("sheet.jpg")},
                                                           {"times", times},
                                                           {"tile_width", 80},
                                                           {"columns", 4}}));
  ASSERT_TRUE(reply.at("ok").get<bool>()) << reply.dump();
  const auto result = reply.at("result");
  // The height follows the 160x90 source: 80 * 90 / 160 = 45. Six tiles in four columns need two
  // rows, the second partly filled.
  EXPECT_EQ(result, json({{"output_path", clip("sheet.jpg")},
                          {"tile_width", 80},
                          {"tile_height", 45},
                          {"columns", 4},
                          {"rows", 2},
                          {"count", 6}}));
  auto sheet = image::decodeImageFile(clip("sheet.jpg"));
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->width, 320);
  ASSERT_EQ(sheet->height, 90);
  for (std::size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(times[i]);
    // Samples the middle of the tile, away from neighbours that JPEG compression may blend in at
    // the edges. Tile 5 is column 1, row 1, so its sample is at (120, 67).
    const int x = static_cast<int>(i % 4) * 80 + 40;
    const int y = static_cast<int>(i / 4) * 45 + 22;
    const int red = sheet->pixels[(static_cast<std::size_t>(y) * sheet->width + x) * 3];
    // At 10 frames a second the last picture of the 12 s clip starts at 11.9 s, so the request for
    // 30 s expects red 238.
    const double shown = std::min(times[i], 11.9);
    // The tolerance absorbs the loss from H.264 and JPEG, yet stays below the 20 steps that one
    // second is worth.
    EXPECT_NEAR(red, std::min(255.0, shown * 20), 14);
  }
}

TEST_F(PreviewFrames, RequestsAreChecked) {
  struct Case {
    const char* name;
    json times;
    int tileWidth;
  };
  // Each row breaks one rule and keeps the other values acceptable, so a refusal points to that
  // rule.
  const Case cases[] = {{"no times", json::array(), 80},
                        {"times out of order", json{2, 1}, 80},
                        {"a time that is negative", json{-1}, 80},
                        {"tiles too small", json{1}, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = json::parse(invoke("preview_frames", {{"path", clip("ramp.mp4")},
                                                             {"output_path", clip("refused.jpg")},
                                                             {"times", c.times},
                                                             {"tile_width", c.tileWidth},
                                                             {"columns", 4}}));
    EXPECT_FALSE(reply.at("ok").get<bool>());
    EXPECT_EQ(reply.at("error").at("code"), "InvalidRequest");
  }
}

}  // namespace
}  // namespace kovane::native
