// The exports' and the panels' picture reader (GdkPixbuf) on files that claim more than they hold.
#include "platform/draw/PictureLoading.h"

#include <gtest/gtest.h>

#include "native/claimed_pictures.h"
#include "native/media_fixtures.h"
#include "platform/draw/PixbufFile.h"

namespace kovane::native::draw {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(PictureLoading, TinyFilesClaimingHugeSizesAreRefusedByTheirHeader) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t width;
    std::uint32_t height;
  };
  const Case cases[] = {
      {"png", testing::pngClaiming(100000, 100000), 100000, 100000},
      {"png of the largest 16-bit sides", testing::pngClaiming(65535, 65535), 65535, 65535},
      {"png just large enough to refuse", testing::pngClaiming(20000, 20000), 20000, 20000},
      {"jpeg", testing::jpegClaiming(60000, 60000), 60000, 60000},
      {"gif", testing::gifClaiming(65535, 65535), 65535, 65535},
      {"smaller gif", testing::gifClaiming(20000, 20000), 20000, 20000},
      {"bmp", testing::bmpClaiming(100000, 100000), 100000, 100000},
      {"smaller bmp", testing::bmpClaiming(20000, 20000), 20000, 20000},
      {"tiff", testing::tiffClaiming(20000, 20000), 20000, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 1000u);
    const fs::path file = dir / "claimed.picture";
    testing::writeFile(file, c.bytes);
    const NativeError refused(ErrorCode::ioError, testing::tooLargeMessage(c.width, c.height));
    // A frame background or a still: downsampled to the canvas.
    auto background = loadDownsampledPicture(file, false, FrameImageFit::fill, 1920, 1080);
    ASSERT_FALSE(background);
    EXPECT_EQ(background.error(), refused);
    // A pinned screenshot or a preview: the whole picture.
    auto whole = readPicture(file);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), refused);
  }
}

TEST(PictureLoading, FilesCutShortOrNotPicturesAreUnreadable) {
  ScratchDir dir;
  const auto pixels = testing::rampPixels(64, 48, image::PixelFormat::rgb);
  auto png = image::encode(testing::viewOf(pixels, 64, 48, image::PixelFormat::rgb), image::ImageKind::png);
  ASSERT_TRUE(png);
  const std::string whole(png->begin(), png->end());
  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
  };
  const Case cases[] = {
      {"whole png", whole, true},
      // The loader hands this out with the rows it never reached left as they were in memory.
      {"png cut in the middle of its picture", whole.substr(0, whole.size() / 2), false},
      {"png cut inside its header", whole.substr(0, 30), false},
      {"whole bmp", testing::bmpClaiming(64, 48, 64 * 3 * 48), true},
      {"bmp whose rows stop early", testing::bmpClaiming(64, 48, 64 * 3 * 20), false},
      {"text named .png", "not a picture at all", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeFile(dir / "picture.png", c.bytes);
    auto loaded = loadDownsampledPicture(dir / "picture.png", false, FrameImageFit::fill, 1920, 1080);
    ASSERT_EQ(loaded.has_value(), c.reads) << (loaded ? "" : loaded.error().message);
    if (c.reads) {
      EXPECT_EQ(loaded->width, 64);
      EXPECT_EQ(loaded->height, 48);
    } else {
      EXPECT_FALSE(image::isTooLarge(loaded.error()));
    }
  }
}

TEST(PictureLoading, A200MegapixelPhotoLoadsAtTheSizeItIsDrawnAt) {
  ScratchDir dir;
  ASSERT_TRUE(testing::writeLargePhoto(dir / "photo.jpg"));
  auto loaded = loadDownsampledPicture(dir / "photo.jpg", false, FrameImageFit::fill, 1920, 1080);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->width, 1920);
  EXPECT_EQ(loaded->height, 1440);
}

}  // namespace
}  // namespace kovane::native::draw
