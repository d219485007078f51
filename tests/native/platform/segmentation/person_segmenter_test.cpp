// The converted segmentation model on OpenCV against a NumPy run of the original model's kernels,
// and what its masks hold on a real portrait; a missing or damaged model is refused plainly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "native/media_fixtures.h"
#include "platform/segmentation/DnnPersonSegmenter.h"
#include "support/build_paths.h"

namespace kovane::native {
namespace {

using segmentation::DnnPersonSegmenter;
// The portrait is fed to the model unscaled, so it has to be a square of exactly this side; the
// size check in the comparison with the original kernels stops the test otherwise.
constexpr int kSide = DnnPersonSegmenter::kInputSize;

// A picture that does not decode marks the test failed and comes back empty. It is EXPECT and not
// ASSERT because a fatal assertion returns without a value, which a function with a result cannot
// do.
image::RgbImage portrait() {
  auto picture =
      image::decodeImageFile(std::filesystem::path(kovane::test_paths::native_fixtures()) / "portrait-256.png");
  EXPECT_TRUE(picture);
  return picture ? *picture : image::RgbImage{};
}

// Null has two meanings: no model was built, which is no failure, or a model is there but does not
// load, which is recorded as one. The skip that follows a null does not hide that failure, since a
// failed test stays failed.
std::shared_ptr<DnnPersonSegmenter> loadedModel() {
  const auto path = segmentationModelPath();
  if (!path) return nullptr;
  auto segmenter = DnnPersonSegmenter::load(*path);
  EXPECT_TRUE(segmenter) << segmenter.error().message;
  return segmenter ? *segmenter : nullptr;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// must be the test itself.
#define REQUIRE_MODEL(segmenter) \
  if (!(segmenter)) GTEST_SKIP() << "the segmentation model was not built (scripts/install-deps.sh fetches it)"

// One byte a pixel, rows without padding. The row is widened before it is multiplied, and nothing
// checks the range, so x and y must lie inside the mask.
std::uint8_t at(const PersonMask& mask, int x, int y) {
  return mask.values[static_cast<std::size_t>(y) * mask.width + x];
}

// All pictures go to the reference script in one file, one after another, and its answers are read
// back in the same order, one float a pixel. Picture i therefore starts at i * kSide * kSide in
// the reference.
TEST(PersonSegmenter, ConvertedModelAgreesWithTheOriginalKernels) {
  const auto segmenter = loadedModel();
  REQUIRE_MODEL(segmenter);
  // The portrait, a horizontal ramp and a noisy picture.
  std::vector<std::vector<std::uint8_t>> inputs{portrait().pixels};
  inputs.push_back(testing::rampPixels(kSide, kSide, image::PixelFormat::rgb));
  std::vector<std::uint8_t> noise(static_cast<std::size_t>(kSide) * kSide * 3);
  // A fixed seed gives the same noise on each run. The unsigned product wraps by design, and the
  // top byte is taken because the low bits of such a generator repeat after few steps.
  std::uint32_t state = 12345;
  for (auto& v : noise) v = static_cast<std::uint8_t>((state = state * 1664525 + 1013904223) >> 24);
  inputs.push_back(noise);

  testing::ScratchDir dir;
  {
    // The inner scope closes the file, so that its last bytes are written before the script reads
    // it.
    std::ofstream out(dir.path() / "in.f32", std::ios::binary);
    for (const auto& input : inputs) {
      ASSERT_EQ(input.size(), static_cast<std::size_t>(kSide) * kSide * 3);
      for (std::uint8_t v : input) {
        // The script gets values from 0 to 1 (a byte of 51 becomes 0.2), while run() below is
        // given the bytes themselves.
        const float f = v / 255.0f;
        out.write(reinterpret_cast<const char*>(&f), sizeof f);
      }
    }
  }
  const std::string command = std::string(kovane::test_paths::system_python()) + " " +
                              kovane::test_paths::model_tools() + "/reference.py " +
                              kovane::test_paths::model_source() + " " + (dir.path() / "in.f32").string() + " " +
                              (dir.path() / "out.f32").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir.path() / "out.f32", std::ios::binary);
  std::vector<float> reference(inputs.size() * kSide * kSide);
  in.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size() * sizeof(float)));
  // A read that ends early sets the stream's fail state, so an output with too few values stops
  // here and is not compared as zeros.
  ASSERT_TRUE(in);

  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    const auto ours = segmenter->run(inputs[i].data());
    ASSERT_TRUE(ours);
    double worst = 0;
    int crossed = 0;
    for (int p = 0; p < kSide * kSide; ++p) {
      const float expected = reference[i * kSide * kSide + p];
      worst = std::max(worst, static_cast<double>(std::fabs((*ours)[p] - expected)));
      // Counted apart from the largest difference, because a tiny one can still move a pixel
      // across the middle: 0.4997 against 0.5002 is within 1e-3 but changes sides.
      if (((*ours)[p] >= 0.5f) != (expected >= 0.5f)) ++crossed;
    }
    EXPECT_LT(worst, 1e-3);
    EXPECT_EQ(crossed, 0);
  }
}

TEST(PersonSegmenter, PortraitKeepsThePersonAndLeavesTheTopCornersOut) {
  const auto segmenter = loadedModel();
  REQUIRE_MODEL(segmenter);
  const auto picture = portrait();
  const RgbView view{picture.pixels.data(), picture.width, picture.height, picture.width * 3};
  for (auto quality : {ExportBlurQuality::balanced, ExportBlurQuality::accurate}) {
    SCOPED_TRACE(static_cast<int>(quality));
    // Asked at another size, the mask is scaled to it: a 512x512 picture of the same scene.
    for (int size : {0, 512}) {
      const auto mask = segmenter->segment(view, quality, size, size);
      ASSERT_TRUE(mask);
      // The points below are given for a side of 256 and multiplied by this: at 512 it is 2, and
      // the face at (112, 60) is looked up at (224, 120). Size 0 keeps the picture's own 256.
      const int s = mask->width / 256;
      ASSERT_EQ(mask->width, size == 0 ? 256 : size);
      EXPECT_GE(at(*mask, 112 * s, 60 * s), 200) << "face";
      EXPECT_GE(at(*mask, 100 * s, 170 * s), 200) << "body";
      EXPECT_LE(at(*mask, 8 * s, 8 * s), 50) << "top left";
      EXPECT_LE(at(*mask, 247 * s, 8 * s), 50) << "top right";
    }
  }
}

TEST(PersonSegmenter, WideAndTallPicturesAreLetterboxedNotStretched) {
  const auto segmenter = loadedModel();
  REQUIRE_MODEL(segmenter);
  // The portrait in the middle of a wide grey picture: the person is still found where it is.
  const auto picture = portrait();
  const int w = 640, h = 256;
  std::vector<std::uint8_t> wide(static_cast<std::size_t>(w) * h * 3, 128);
  for (int y = 0; y < 256; ++y) {
    // The portrait starts at column (640 - 256) / 2 = 192, so row 1 is copied to byte (640 + 192)
    // * 3 = 2496.
    std::copy_n(&picture.pixels[static_cast<std::size_t>(y) * 256 * 3], 256 * 3,
                &wide[(static_cast<std::size_t>(y) * w + 192) * 3]);
  }
  const auto mask = segmenter->segment({wide.data(), w, h, w * 3}, ExportBlurQuality::balanced);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->width, w);
  EXPECT_GE(at(*mask, 192 + 112, 60), 200);
  // Columns 20 and 620 lie in the grey bands, 0 to 191 and 448 to 639, where there is nobody.
  EXPECT_LE(at(*mask, 20, 128), 50);
  EXPECT_LE(at(*mask, 620, 128), 50);
}

TEST(PersonSegmenter, AMissingOrDamagedModelIsRefusedPlainly) {
  testing::ScratchDir dir;
  const auto damaged = dir.path() / "damaged.onnx";
  const auto truncated = dir.path() / "truncated.onnx";
  {
    std::ofstream(damaged) << "this is not a model";
    const auto real = segmentationModelPath();
    if (real) {
      std::ifstream in(*real, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    } else {
      // Without a built model there is nothing to cut in half; an empty file keeps this case
      // running, so the test needs no skip.
      std::ofstream(truncated) << "";
    }
  }
  // The last path is the folder itself, which exists but cannot be read as a file. All four must
  // end in the same code and message.
  for (const auto& path : {dir.path() / "missing.onnx", damaged, truncated, dir.path()}) {
    SCOPED_TRACE(path.string());
    auto segmenter = DnnPersonSegmenter::load(path);
    ASSERT_FALSE(segmenter);
    EXPECT_EQ(segmenter.error(), NativeError(ErrorCode::notSupported, kSegmentationUnavailable));
  }
}

}  // namespace
}  // namespace kovane::native
