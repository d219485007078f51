// The camera's background blur: its sizes, what it keeps sharp on a real portrait, and the refusals
// and sizes of the blur preview of a camera file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "camera/BackgroundBlur.h"
#include "camera/CameraServices.h"
#include "native/media_fixtures.h"
#include "support/build_paths.h"

namespace kovane::native {
namespace {

// The expected values fit 0.035 of the shorter side times the strength, rounded to a whole number:
// 720 gives 25.2 and so 25, half strength gives 12.6 and so 13, and 0.05 gives 1.26 and so 1.
// Finite strengths above 1 are capped, but infinity gives 0 like NaN and negatives, so the finite
// check must come before the cap.
TEST(BackgroundBlur, SigmaFollowsTheShorterSideAndTheStrength) {
  struct Case {
    const char* name;
    int width, height;
    double strength;
    double sigma;
  };
  const Case cases[] = {
      {"720p at full strength", 1280, 720, 1, 25},
      {"half strength", 1280, 720, 0.5, 13},  // 12.6
      {"faint still blurs a little", 1280, 720, 0.05, 1},
      {"above 1 counts as 1", 1280, 720, 3, 25},
      {"portrait picture uses its width", 720, 1280, 1, 25},
      {"zero", 1280, 720, 0, 0},
      {"negative", 1280, 720, -0.5, 0},
      {"not a number", 1280, 720, std::nan(""), 0},
      {"infinite", 1280, 720, HUGE_VAL, 0},
      {"empty picture", 0, 720, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BackgroundBlurRenderer::blurSigma(c.width, c.height, c.strength), c.sigma);
  }
  // 2.88 is 0.004 of the shorter side, 720. The same share of 100 would be 0.4, yet 1 is expected,
  // so small pictures meet a lower limit. Unlike the blur sigma, this one is not rounded.
  EXPECT_NEAR(BackgroundBlurRenderer::maskSigma(1280, 720), 2.88, 1e-9);
  EXPECT_EQ(BackgroundBlurRenderer::maskSigma(100, 100), 1);
}

// A failed load is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then goes on with an empty picture.
image::RgbImage portrait() {
  auto picture =
      image::decodeImageFile(std::filesystem::path(kovane::test_paths::native_fixtures()) / "portrait-256.png");
  EXPECT_TRUE(picture);
  return picture ? *picture : image::RgbImage{};
}

// Sums the absolute change over the three channels of one pixel, so the result runs from 0 to 765.
// Rows are taken as packed, three bytes a pixel, and a's width indexes both pictures, so they must
// have the same size. In a picture 256 wide, x 10 and y 20 start at byte (20 * 256 + 10) * 3 =
// 15390.
int difference(const image::RgbImage& a, const image::RgbImage& b, int x, int y) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) {
    const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 3 + c;
    sum += std::abs(a.pixels[i] - b.pixels[i]);
  }
  return sum;
}

TEST(BackgroundBlur, ThePersonStaysSharpAndTheBackgroundIsBlurred) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) GTEST_SKIP() << "the segmentation model was not built";
  const auto original = portrait();
  for (auto quality : {ExportBlurQuality::balanced, ExportBlurQuality::accurate}) {
    SCOPED_TRACE(static_cast<int>(quality));
    // apply writes into the buffer it is given, so each quality needs its own copy. Otherwise the
    // second pass would start from a picture already blurred.
    auto picture = original;
    const BackgroundBlurRenderer renderer({1, quality}, *segmenter);
    renderer.apply(picture.pixels.data(), picture.width, picture.height, picture.width * 3);
    // A sum of 6 allows about 2 steps in each channel, enough for rounding but not for a visible
    // blur.
    EXPECT_LE(difference(picture, original, 112, 60), 6) << "the face";
    // The flag's stripes and the model in the top corners lose their detail.
    EXPECT_GE(difference(picture, original, 10, 20), 40) << "top left";
    EXPECT_GE(difference(picture, original, 214, 40), 40) << "top right";
    EXPECT_EQ(renderer.framesWithoutPerson(), 0);
  }
}

TEST(BackgroundBlur, APictureWithoutAPersonIsBlurredAllOver) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) GTEST_SKIP() << "the segmentation model was not built";
  // Vertical stripes: no person, and every pixel changes when blurred.
  image::RgbImage stripes{96, 64, std::vector<std::uint8_t>(96 * 64 * 3)};
  // Stripes are 3 pixels wide: x 0 to 2 is 20, x 3 to 5 is 230, and so on. An even mix would be
  // 125, which is 105 away from either value in each channel.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      for (int c = 0; c < 3; ++c) stripes.pixels[(y * 96 + x) * 3 + c] = (x / 3) % 2 ? 230 : 20;
  const BackgroundBlurRenderer renderer({1, ExportBlurQuality::balanced}, *segmenter);
  auto picture = stripes;
  renderer.apply(picture.pixels.data(), 96, 64, 96 * 3);
  // The points lie near two corners and in the middle, on both dark and light stripes. The limit
  // of 90 asks for a change of 30 in each channel, where a complete mix would give 315 in all.
  for (auto [x, y] : {std::pair{1, 1}, {48, 32}, {94, 62}}) EXPECT_GE(difference(picture, stripes, x, y), 90);
  // The counter goes up by one for a frame in which nobody was found; that frame is still blurred,
  // not left as it was.
  EXPECT_EQ(renderer.framesWithoutPerson(), 1);
  // Strength 0 leaves the picture untouched and segments nothing.
  const BackgroundBlurRenderer off({0, ExportBlurQuality::balanced}, *segmenter);
  picture = stripes;
  off.apply(picture.pixels.data(), 96, 64, 96 * 3);
  // The whole buffer is compared, not a few points, because strength 0 may not change a single
  // byte.
  EXPECT_EQ(picture.pixels, stripes.pixels);
}

// Covers the apply overload for planar frames, where brightness and colour lie in separate planes
// and colour has half the width and height. ffmpeg makes the raw frame from the same portrait, so
// the face and the flag are at the same coordinates as in the RGB test.
TEST(BackgroundBlur, FourTwoZeroFramesKeepThePersonSharp) {
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) GTEST_SKIP() << "the segmentation model was not built";
  testing::ScratchDir dir;
  const auto raw = dir.path() / "portrait.yuv";
  ASSERT_TRUE(testing::runFfmpeg("-i '" + std::string(kovane::test_paths::native_fixtures()) +
                                 "/portrait-256.png' -vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -f rawvideo '" +
                                 raw.string() + "'"));
  std::ifstream in(raw, std::ios::binary);
  std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)), {});
  // One full plane of 65536 bytes and two quarter planes of 16384 make 98304. The plane offsets
  // below rely on exactly this size.
  ASSERT_EQ(original.size(), 256u * 256 * 3 / 2);
  auto bytes = original;
  render::YuvImage frame;
  frame.width = frame.height = 256;
  // The planes point into bytes and own nothing, so that vector must neither be resized nor go
  // away while the frame is in use. The second plane starts at 65536 and the third at 81920.
  frame.planes[0] = bytes.data();
  frame.planes[1] = bytes.data() + 256 * 256;
  frame.planes[2] = bytes.data() + 256 * 256 + 128 * 128;
  frame.strides[0] = 256;
  frame.strides[1] = frame.strides[2] = 128;
  const BackgroundBlurRenderer renderer({1, ExportBlurQuality::balanced}, *segmenter);
  renderer.apply(frame);
  // The first plane starts at offset 0 with a stride of 256, so y * 256 + x reaches its samples
  // directly.
  auto luma = [](const std::vector<std::uint8_t>& p, int x, int y) { return int(p[y * 256 + x]); };
  EXPECT_LE(std::abs(luma(bytes, 112, 60) - luma(original, 112, 60)), 3) << "the face";
  EXPECT_GE(
      std::abs(luma(bytes, 10, 20) - luma(original, 10, 20)) + std::abs(luma(bytes, 4, 60) - luma(original, 4, 60)), 20)
      << "the flag";
}

// camera_blur_frame ---------------------------------------------------------------------------

std::vector<std::uint8_t> fromBase64(const std::string& text) {
  // A character's position in this alphabet is its 6-bit value.
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const auto at = alphabet.find(c);
    // Decoding ends at the first character outside the alphabet, which includes the '=' padding.
    // Bits left over by then are dropped.
    if (at == std::string::npos) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(at);
    // count is the number of bits not yet written out; a byte leaves as soon as 8 are there. For
    // "TW", 19 and 22 make 1238 in 12 bits; shifted right by 4 that is 77, and 4 bits wait for the
    // next character. The cast cuts off older bits still in the register.
    if ((count += 6) >= 8) out.push_back(static_cast<std::uint8_t>(bits >> (count -= 8)));
  }
  return out;
}

TEST(CameraBlurFrame, RefusesWhatIsNotACameraFileOrATime) {
  testing::ScratchDir dir;
  const auto fifo = dir.path() / "pipe";
  // Opening a pipe for reading waits until somebody writes, so a check that opened the path first
  // would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    double at;
    NativeError error;
  };
  const NativeError notAbsolute(ErrorCode::invalidRequest, "camera_path must be an absolute POSIX path");
  const NativeError missing(ErrorCode::ioError, "File does not exist");
  // The string with the NUL is given its length, 12, or it would end at "/tmp/a" and test only a
  // missing file. It begins with a slash, so the NUL alone causes the refusal.
  const Case cases[] = {
      {"relative path", "camera.mp4", 0, notAbsolute},
      {"NUL inside", std::string("/tmp/a\0b.mp4", 12), 0, notAbsolute},
      {"no such file", (dir.path() / "camera.mp4").string(), 0, missing},
      {"a folder", dir.path().string(), 0, missing},
      {"a pipe", fifo.string(), 0, missing},
      {"a device node", "/dev/zero", 0, missing},
      {"negative time", "/dev/zero", -1, missing},  // the file is checked first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = cameraBlurFrame({c.path, c.at, {1, ExportBlurQuality::balanced}, std::nullopt});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // An existing ordinary file gets past the path checks. One byte is no movie, yet the complaint
  // is about the time, so the time is checked before the content is decoded.
  const auto file = dir.path() / "file.mp4";
  std::ofstream(file) << "x";
  // NaN compares false with everything, so a plain "below zero" check would let it through.
  for (double at : {-1.0, std::nan(""), -HUGE_VAL, HUGE_VAL}) {
    auto result = cameraBlurFrame({file.string(), at, {1, ExportBlurQuality::balanced}, std::nullopt});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), NativeError(ErrorCode::invalidRequest, "at_seconds must be zero or more"));
  }
}

TEST(CameraBlurFrame, ReturnsAPngOfTheAskedWidth) {
  if (!sharedPersonSegmenter()) GTEST_SKIP() << "the segmentation model was not built";
  testing::ScratchDir dir;
  const auto camera = dir.path() / "camera.mp4";
  // The square portrait is scaled to 720 and padded by 280 on both sides to 1280x720, repeated for
  // 2 seconds.
  ASSERT_TRUE(testing::runFfmpeg("-loop 1 -i '" + std::string(kovane::test_paths::native_fixtures()) +
                                 "/portrait-256.png' -t 2 -r 15 -vf 'scale=720:720,pad=1280:720:280:0' -c:v libx264 "
                                 "-preset ultrafast -pix_fmt yuv420p '" +
                                 camera.string() + "'"));
  struct Case {
    std::optional<std::int64_t> maxWidth;
    double at;
    std::int64_t width, height;
  };
  // With no width asked the picture is 640 wide, 10 is raised to 64, and 5000 stops at the
  // camera's own 1280. The last case asks for second 60 of a 2 second file and still gets a frame,
  // 800 wide and 800 * 720 / 1280 = 450 high.
  const Case cases[] = {{std::nullopt, 0.5, 640, 360}, {10, 0.5, 64, 36}, {5000, 0.5, 1280, 720}, {800, 60, 800, 450}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxWidth.value_or(-1));
    auto result = cameraBlurFrame({camera.string(), c.at, {1, ExportBlurQuality::balanced}, c.maxWidth});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->width, c.width);
    EXPECT_EQ(result->height, c.height);
    // Decoding the PNG shows that the reported width is that of the actual picture.
    auto decoded = image::decodeImageBytes(fromBase64(result->pngBase64));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.width);
  }
}

}  // namespace
}  // namespace kovane::native
