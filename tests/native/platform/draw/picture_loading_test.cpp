// The exports' and the panels' picture reader (GdkPixbuf, and the codec for HEIC and WebP): every
// format a user may import, and files that claim more than they hold.
#include "platform/draw/PictureLoading.h"

#include <gtest/gtest.h>

#include "native/claimed_pictures.h"
#include "native/media_fixtures.h"
#include "native/picture_formats.h"
#include "platform/draw/PixbufFile.h"

namespace kovane::native::draw {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Pixels are packed as 0xAARRGGBB, rows one after another without padding. The alpha is dropped
// here, so a caller that cares checks it itself. x and y must lie inside the picture, as nothing
// checks them.
testing::Colour colourAt(const ArgbPicture& picture, int x, int y) {
  const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

// Each quarter's middle has its colour, opaque.
void expectQuarters(const ArgbPicture& picture) {
  for (std::size_t q = 0; q < testing::kQuarters.size(); ++q) {
    // Quarters run top left, top right, bottom left, bottom right. In a 32 x 24 picture the
    // middles are at x 8 or 24 and y 6 or 18, far from the edges where scaling mixes neighbouring
    // colours.
    const int x = (q % 2 == 0 ? 1 : 3) * picture.width / 4;
    const int y = (q < 2 ? 1 : 3) * picture.height / 4;
    SCOPED_TRACE("quarter " + std::to_string(q));
    const testing::Colour read = colourAt(picture, x, y);
    // Compared within a tolerance, as a lossy format or the scaling may shift a colour a little.
    EXPECT_TRUE(testing::near(read, testing::kQuarters[q]))
        << "read " << read.red << " " << read.green << " " << read.blue;
    EXPECT_EQ(picture.pixels[static_cast<std::size_t>(y) * picture.width + x] >> 24, 255u);
  }
}

TEST(PictureLoading, EveryFormatTheImportTakesIsDrawnWithItsPixels) {
  ScratchDir dir;
  for (const auto& format : testing::pictureFormats()) {
    SCOPED_TRACE(format.name);
    const fs::path file = dir / (std::string(format.name) + "." + format.extension);
    // An ASSERT leaves the whole test, so formats after one that cannot be written are not tried.
    ASSERT_TRUE(testing::writeQuarters(format, file));
    // A background or a still on a large canvas: the picture as it is, never enlarged.
    auto whole = loadDownsampledPicture(file, false, FrameImageFit::fill, 1920, 1080);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->width, testing::kQuartersWidth);
    EXPECT_EQ(whole->height, testing::kQuartersHeight);
    expectQuarters(*whole);
    // On a small canvas it is read at the size it is drawn at.
    auto small = loadDownsampledPicture(file, false, FrameImageFit::fill, 32, 12);
    ASSERT_TRUE(small) << small.error().message;
    EXPECT_EQ(small->width, 32);
    // Fill covers the canvas and keeps the proportions: the width decides, and the height comes to
    // 24, past the canvas's 12, with nothing cropped. Fitting inside would give 16 x 12.
    EXPECT_EQ(small->height, 24);
    expectQuarters(*small);
    // What the import measures is what is drawn.
    auto measured = measurePicture(file);
    ASSERT_TRUE(measured) << measured.error().message;
    EXPECT_EQ(*measured, (PixelSize{testing::kQuartersWidth, testing::kQuartersHeight}));
  }
}

TEST(PictureLoading, AWebpKeepsItsTransparency) {
  ScratchDir dir;
  // Opaque red on the left half, fully transparent on the right.
  std::vector<std::uint8_t> bgra(64 * 48 * 4, 0);
  for (int y = 0; y < 48; ++y) {
    // Only columns 0 to 31 are written; the right half keeps the zeros the vector began with,
    // alpha included.
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * 64 + x) * 4];
      p[2] = 255, p[3] = 255;
    }
  }
  auto png = image::encode({bgra.data(), 64, 48, 64 * 4, image::PixelFormat::bgra}, image::ImageKind::png);
  ASSERT_TRUE(png);
  testing::writeFile(dir / "half.png", std::string(png->begin(), png->end()));
  // Lossless and with its alpha plane, so that the red can be compared exactly below.
  ASSERT_TRUE(testing::runFfmpeg("-i '" + (dir / "half.png").string() +
                                 "' -frames:v 1 -c:v libwebp -lossless 1 -pix_fmt bgra -f webp '" +
                                 (dir / "half.webp").string() + "'"));
  auto loaded = loadDownsampledPicture(dir / "half.webp", false, FrameImageFit::fill, 1920, 1080);
  ASSERT_TRUE(loaded) << loaded.error().message;
  // Row 24, column 10. The index counts on rows of 64 pixels, so it holds only while the picture
  // is not enlarged to the canvas.
  EXPECT_EQ(loaded->pixels[24 * 64 + 10], 0xffff0000u);
  // Column 50 is in the clear half. Only its alpha is compared, as a colour under zero alpha is
  // never seen.
  EXPECT_EQ(loaded->pixels[24 * 64 + 50] >> 24, 0u);
}

TEST(PictureLoading, TinyFilesClaimingHugeSizesAreRefusedByTheirHeader) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    // The claimed sides, which the refusal's message has to quote.
    std::uint32_t width;
    std::uint32_t height;
  };
  // The sizes lie on both sides of 32-bit arithmetic: 100000 x 100000 pixels overflow it, while
  // 20000 x 20000 at four bytes each are 1.6 billion bytes, still below 2^31, so a check that
  // relied on overflow would miss them.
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
      {"heic", testing::heicClaiming(30000, 30000).value_or(""), 30000, 30000},
      {"animated webp", testing::webpClaiming(20000, 20000), 20000, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The HEIC case is empty when its file could not be made; the test then fails here, before the
    // WebP case.
    ASSERT_FALSE(c.bytes.empty()) << "this computer cannot write HEIC";
    // The file itself stays tiny, so only the size it claims can be the reason to refuse it.
    ASSERT_LT(c.bytes.size(), 4096u);
    // The extension names no format, so the reader has to tell it from the bytes. Each case
    // overwrites the same file.
    const fs::path file = dir / "claimed.picture";
    testing::writeFile(file, c.bytes);
    // Comparing the whole error, sides included, shows that the header was read and the file not
    // merely found broken.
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

TEST(PictureLoading, FilesCutShortAreUnreadableInEveryFormat) {
  ScratchDir dir;
  for (const auto& format : testing::pictureFormats()) {
    SCOPED_TRACE(format.name);
    const fs::path file = dir / (std::string("whole.") + format.extension);
    ASSERT_TRUE(testing::writeQuarters(format, file));
    const std::string bytes = testing::readFileBytes(file);
    // Cut inside the picture's data.
    testing::writeFile(dir / "cut.picture", bytes.substr(0, bytes.size() * 2 / 3));
    auto loaded = loadDownsampledPicture(dir / "cut.picture", false, FrameImageFit::fill, 1920, 1080);
    // The size is streamed only when the assertion fails, which is when there is a picture to ask.
    ASSERT_FALSE(loaded) << "a picture of " << loaded->width << " x " << loaded->height;
    // A cut file has an ordinary size, so it must not be reported as too large.
    EXPECT_FALSE(image::isTooLarge(loaded.error()));
  }
}

// Whole files stand among the broken ones, so a reader that refused everything would fail as well.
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
  // A PNG's signature and header chunk take 33 bytes, so 30 hold the size but not the full
  // checksum. A BMP row of 64 pixels is 192 bytes, a multiple of four that needs no padding, so
  // the short one has 20 of its 48 rows.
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
    // The BMP cases get this name too: the whole one must read although its extension says PNG.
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
  // The width decides again: 1440 is past the canvas's 1080, and fitting inside would give 1440 x
  // 1080.
  EXPECT_EQ(loaded->height, 1440);
}

}  // namespace
}  // namespace kovane::native::draw
