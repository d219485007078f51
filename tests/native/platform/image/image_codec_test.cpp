/*
 * Pictures made from a known ramp of pixels are encoded, stored, read back and compared with that
 * ramp, first through the codec and then through its limits. Most codec tests follow one path:
 * testing helpers supply pixels or a crafted file, the bytes land in a ScratchDir, and
 * readImageInfo or decodeImageFile reads them from there. Damaged files, oversized claims and EXIF
 * orientation each get bytes built for the case, since encode would not produce them. The size
 * bound and the eight orientations are also checked directly on numbers and on a six-pixel
 * picture. The last two tests leave pictures aside and check what writeFileAtomically does to an
 * existing target and what it leaves in the folder.
 */
#include "platform/image/ImageCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "native/claimed_pictures.h"
#include "native/media_fixtures.h"
#include "platform/image/AtomicWrite.h"

namespace kovane::native::image {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The name doubles as the file extension in the round trip test. There is no default case, so a
// compiler with switch warnings on points out a kind added later; the question mark is reached
// just by a value outside the three.
const char* kindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::png: return "png";
    case ImageKind::jpeg: return "jpeg";
    case ImageKind::heic: return "heic";
  }
  return "?";
}

// Opening the stream cuts an existing file to nothing, so a test may reuse one name for several
// contents. The stream closes when the function returns, which puts the bytes on disk before the
// caller reads them back.
void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The largest difference of any channel between the decoded picture and the ramp it was made from.
int largestError(const RgbImage& decoded, int width, int height) {
  // The ramp is made anew in RGB because decoded pixels are three bytes with red first, whatever
  // layout was encoded. The loop runs over the ramp's length, so the decoded picture must be at
  // least width x height; callers check its size first where that is in doubt.
  const auto ramp = testing::rampPixels(width, height, PixelFormat::rgb);
  int worst = 0;
  // Both bytes are promoted to int before the subtraction, so 10 against 250 gives -240 and counts
  // as an error of 240 instead of wrapping around.
  for (std::size_t i = 0; i < ramp.size(); ++i) worst = std::max(worst, std::abs(ramp[i] - decoded.pixels[i]));
  return worst;
}

TEST(ImageCodec, EveryKindRoundTripsEveryPixelLayout) {
  ScratchDir dir;
  constexpr int kWidth = 64;
  constexpr int kHeight = 48;
  struct Case {
    ImageKind kind;
    int tolerance;  // lossy codecs may move a channel this far on a smooth ramp
  };
  const Case cases[] = {{ImageKind::png, 0}, {ImageKind::jpeg, 24}, {ImageKind::heic, 32}};
  for (const auto& c : cases) {
    for (auto format : {PixelFormat::bgrx, PixelFormat::bgra, PixelFormat::rgb}) {
      SCOPED_TRACE(std::string(kindName(c.kind)) + " from layout " + std::to_string(static_cast<int>(format)));
      const auto pixels = testing::rampPixels(kWidth, kHeight, format);
      auto bytes = encode(testing::viewOf(pixels, kWidth, kHeight, format), c.kind, 90);
      ASSERT_TRUE(bytes) << bytes.error().message;
      // The kind is told from the bytes alone here, before a file name with a matching extension
      // comes into play.
      EXPECT_EQ(sniffKind(*bytes), c.kind);
      // The name depends on the kind but not on the layout, so the second and third layout replace
      // the file the one before them wrote.
      const fs::path file = dir / (std::string("ramp.") + kindName(c.kind));
      ASSERT_TRUE(writeFileAtomically(file, *bytes));

      auto info = readImageInfo(file);
      ASSERT_TRUE(info) << info.error().message;
      EXPECT_EQ(info->kind, c.kind);
      EXPECT_EQ(info->width, kWidth);
      EXPECT_EQ(info->height, kHeight);

      auto decoded = decodeImageFile(file);
      ASSERT_TRUE(decoded) << decoded.error().message;
      // Fatal checks, because largestError indexes the decoded pixels by the expected size.
      ASSERT_EQ(decoded->width, kWidth);
      ASSERT_EQ(decoded->height, kHeight);
      // A BGRX fourth byte of 0 is not transparency: the colours come back, not the white backdrop.
      EXPECT_LE(largestError(*decoded, kWidth, kHeight), c.tolerance);
    }
  }
}

TEST(ImageCodec, PaddedRowsAreReadByTheirStride) {
  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  const auto tight = testing::rampPixels(kWidth, kHeight, PixelFormat::bgrx);
  // A row holds 5 x 4 = 20 bytes of picture and 12 bytes of 0xEE filler, 32 in all. An encoder
  // that took rows to be 20 bytes apart would begin the second row in the filler, and the
  // comparison at the end would not give 0.
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(kHeight) * 32, 0xEE);
  for (int y = 0; y < kHeight; ++y) std::copy_n(&tight[y * kWidth * 4], kWidth * 4, &padded[y * 32]);
  auto bytes = encode({padded.data(), kWidth, kHeight, 32, PixelFormat::bgrx}, ImageKind::png);
  ASSERT_TRUE(bytes);
  ScratchDir dir;
  writeBytes(dir / "p.png", *bytes);
  auto decoded = decodeImageFile(dir / "p.png");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(largestError(*decoded, kWidth, kHeight), 0);
}

TEST(ImageCodec, DamagedOrForeignFilesAreNotReadable) {
  ScratchDir dir;
  const auto pixels = testing::rampPixels(16, 16, PixelFormat::rgb);
  auto png = encode(testing::viewOf(pixels, 16, 16, PixelFormat::rgb), ImageKind::png);
  ASSERT_TRUE(png);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes together. Cut at 20
  // it ends after the width, with the height gone; cut at 40 the header is whole but the next
  // chunk has barely begun. The JPEG stops halfway through the length of its first segment.
  const Case cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"empty", {}},
      {"png cut inside its header", std::vector<std::uint8_t>(png->begin(), png->begin() + 20)},
      {"png cut after its header", std::vector<std::uint8_t>(png->begin(), png->begin() + 40)},
      {"jpeg start only", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir / "bad", c.bytes);
    auto decoded = decodeImageFile(dir / "bad");
    ASSERT_FALSE(decoded);
    // Content that cannot be read gives one message whatever the damage; for the missing file
    // below just the failure is checked.
    EXPECT_EQ(decoded.error().message, "The image could not be read");
  }
  EXPECT_FALSE(decodeImageFile(dir / "missing"));
}

// The bound is on the area, not on a side: 16384 x 16384 = 268435456 pixels pass and one row more
// does not, while a capture 100000 pixels high passes with its 192000000. In the last case the
// true product is 2^66, whose low 64 bits are all zero, so a check that simply multiplied could
// take it for an empty picture.
TEST(ImageCodec, TheSizeBoundPassesRealPicturesAndNothingFarBeyondThem) {
  struct Case {
    const char* name;
    std::int64_t width;
    std::int64_t height;
    bool read;
  };
  const Case cases[] = {
      {"four 8K screens in a row", 30720, 4320, true},
      {"four 8K screens in two rows", 15360, 8640, true},
      {"a 200-megapixel phone photo", 16320, 12240, true},
      {"a long scrolling capture", 1920, 100000, true},
      {"the bound itself", 16384, 16384, true},
      {"a row more", 16384, 16385, false},
      {"65535 square", 65535, 65535, false},
      {"sides whose product does not fit in 64 bits", std::int64_t{1} << 33, std::int64_t{1} << 33, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkDeclaredSize(c.width, c.height).has_value(), c.read);
  }
  EXPECT_EQ(checkDeclaredSize(100000, 100000).error(),
            NativeError(ErrorCode::ioError, testing::tooLargeMessage(100000, 100000)));
}

TEST(ImageCodec, TinyFilesClaimingHugeSizesAreRefusedBeforeTheyAreDecoded) {
  ScratchDir dir;
  struct Case {
    const char* name;
    // Empty when the picture could not be made, which the first check in the loop reports as a
    // machine that cannot write HEIC.
    std::optional<std::string> bytes;
    std::uint32_t width;
    std::uint32_t height;
  };
  const Case cases[] = {
      {"png", testing::pngClaiming(100000, 100000), 100000, 100000},
      {"png of the largest 16-bit sides", testing::pngClaiming(65535, 65535), 65535, 65535},
      {"jpeg", testing::jpegClaiming(60000, 60000), 60000, 60000},
      {"heic", testing::heicClaiming(30000, 30000), 30000, 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.bytes) << "this computer cannot write HEIC";
    // Keeps the cases honest: with less than 4 KB on disk, the refusal below has to come from the
    // claimed size and not from the size of the file.
    ASSERT_LT(c.bytes->size(), 4096u);
    testing::writeFile(dir / "claimed", *c.bytes);
    // The header is read as it is; only a decode is refused.
    auto info = readImageInfo(dir / "claimed");
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->width, static_cast<int>(c.width));
    EXPECT_EQ(info->height, static_cast<int>(c.height));
    const NativeError refused(ErrorCode::ioError, testing::tooLargeMessage(c.width, c.height));
    // Asking for a width of 640 does not help: the claimed size counts, not the size of the
    // result.
    auto decoded = decodeImageFile(dir / "claimed", 640);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), refused);
    EXPECT_TRUE(isTooLarge(decoded.error()));
    // The path through memory has to refuse with the same code and message as the path through a
    // file.
    const std::vector<std::uint8_t> bytes(c.bytes->begin(), c.bytes->end());
    auto fromMemory = decodeImageBytes(bytes);
    ASSERT_FALSE(fromMemory);
    EXPECT_EQ(fromMemory.error(), refused);
  }
}

TEST(ImageCodec, A200MegapixelPhotoIsDecodedAtTheWidthAskedFor) {
  ScratchDir dir;
  ASSERT_TRUE(testing::writeLargePhoto(dir / "photo.jpg"));
  auto decoded = decodeImageFile(dir / "photo.jpg", 640);
  ASSERT_TRUE(decoded) << decoded.error().message;
  // The result is wider than the 640 asked for. 2040 x 1530 is exactly an eighth of 16320 x 12240,
  // the phone photo in the table of sizes above, so the width asked for is not met to the pixel.
  EXPECT_EQ(decoded->width, 2040);
  EXPECT_EQ(decoded->height, 1530);
}

// A 3 × 2 picture whose pixels are numbered 0...5 in the red channel, row by row.
RgbImage numbered() {
  RgbImage image{3, 2, std::vector<std::uint8_t>(18, 0)};
  for (int i = 0; i < 6; ++i) image.pixels[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(i);
  return image;
}

TEST(ImageCodec, OrientationsTurnThePictureUpright) {
  struct Case {
    int orientation;
    int width;
    int height;
    std::vector<int> order;  // the numbered pixels read row by row after the turn
  };
  // The stored rows are 0 1 2 and 3 4 5. Orientation 6 is a clockwise turn: the left column read
  // from the bottom up becomes the top row, 3 0, followed by 4 1 and 5 2. Orientations 5 to 8 swap
  // width and height; 1 to 4 keep them.
  const Case cases[] = {
      {1, 3, 2, {0, 1, 2, 3, 4, 5}}, {2, 3, 2, {2, 1, 0, 5, 4, 3}}, {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {3, 4, 5, 0, 1, 2}}, {5, 2, 3, {0, 3, 1, 4, 2, 5}}, {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {7, 2, 3, {5, 2, 4, 1, 3, 0}}, {8, 2, 3, {2, 5, 1, 4, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const RgbImage turned = applyOrientation(numbered(), c.orientation);
    ASSERT_EQ(turned.width, c.width);
    ASSERT_EQ(turned.height, c.height);
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) order.push_back(turned.pixels[static_cast<std::size_t>(i) * 3]);
    EXPECT_EQ(order, c.order);
  }
}

// A JPEG with an EXIF block holding the given orientation, placed right after the start marker.
std::vector<std::uint8_t> jpegWithOrientation(const std::vector<std::uint8_t>& jpeg, int orientation) {
  // MM makes the numbers big-endian. A SHORT fills the first two bytes of the four-byte value
  // field, so the orientation is the second byte and two zeros pad the rest.
  const std::vector<std::uint8_t> tiff = {'M',  'M',
                                          0,    42,
                                          0,    0,
                                          0,    8,  // header, IFD at 8
                                          0,    1,  // one entry
                                          0x01, 0x12,
                                          0,    3,
                                          0,    0,
                                          0,    1,  // orientation, SHORT, 1
                                          0,    static_cast<std::uint8_t>(orientation),
                                          0,    0,  // value
                                          0,    0,
                                          0,    0};  // no next IFD
  std::vector<std::uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // A JPEG segment's length counts its own two bytes but not the marker before them: 6 bytes of
  // Exif prefix + 26 of TIFF + 2 = 34, written high byte first as 0x00 0x22.
  const std::size_t length = segment.size() + 2;
  // The two bytes of the start marker have to stay in front; what followed them comes unchanged
  // after the new segment.
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(ImageCodec, JpegOrientationIsAppliedToSizeAndPixels) {
  ScratchDir dir;
  const auto pixels = testing::rampPixels(40, 30, PixelFormat::rgb);
  auto jpeg = encode(testing::viewOf(pixels, 40, 30, PixelFormat::rgb), ImageKind::jpeg, 95);
  ASSERT_TRUE(jpeg);
  writeBytes(dir / "turned.jpg", jpegWithOrientation(*jpeg, 6));
  auto info = readImageInfo(dir / "turned.jpg");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->orientation, 6);
  // The file stores 40 x 30; the size reported is already the turned one, so it agrees with what
  // the decode gives.
  EXPECT_EQ(info->width, 30);
  EXPECT_EQ(info->height, 40);
  auto decoded = decodeImageFile(dir / "turned.jpg");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 30);
  EXPECT_EQ(decoded->height, 40);
  // Turned clockwise: the stored bottom-left corner (red 0, green 255) is now the top-left one.
  EXPECT_LT(decoded->pixels[0], 40);
  // The first two bytes are the top-left pixel's red and green; the margin of 40 on both leaves
  // room for JPEG loss.
  EXPECT_GT(decoded->pixels[1], 215);
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNothingBehindOnFailure) {
  ScratchDir dir;
  const std::vector<std::uint8_t> first{1, 2, 3};
  const std::vector<std::uint8_t> second{4, 5};
  ASSERT_TRUE(writeFileAtomically(dir / "f.bin", first));
  // The second content is shorter than the first, so a size of 2 shows that nothing of the old
  // file remains behind it.
  ASSERT_TRUE(writeFileAtomically(dir / "f.bin", second));
  EXPECT_EQ(fs::file_size(dir / "f.bin"), 2u);

  // A folder in the target's place refuses the rename; the folder stays and no temporary is left.
  fs::create_directories(dir / "taken" / "inside");
  auto refused = writeFileAtomically(dir / "taken", first);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::ioError);
  EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
  auto missing = writeFileAtomically(dir / "no-such-folder" / "f.bin", first);
  EXPECT_FALSE(missing);
  // Counts the top level of the scratch folder. A leftover temporary beside the targets, or a
  // no-such-folder made on the way, would bring it to three.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);  // f.bin and the folder
}

TEST(AtomicWrite, KeepingTheTargetRefusesAFileThatAppearedMeanwhile) {
  ScratchDir dir;
  const std::vector<std::uint8_t> first{1, 2, 3};
  ASSERT_TRUE(writeFileAtomically(dir / "new.bin", first, files::AtTarget::keep));
  EXPECT_EQ(fs::file_size(dir / "new.bin"), 3u);
  // One byte against the three already there: the size check below would notice if the refused
  // write had touched the file.
  auto refused = writeFileAtomically(dir / "new.bin", std::vector<std::uint8_t>{9}, files::AtTarget::keep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), NativeError(ErrorCode::ioError, "Output file already exists"));
  EXPECT_EQ(fs::file_size(dir / "new.bin"), 3u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace kovane::native::image
