// Every method of the bridge that reads a picture file, given one of a few dozen bytes whose header
// claims a size far beyond what the program reads.
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "invoke_support.h"
#include "native/claimed_pictures.h"
#include "native/media_fixtures.h"
#include "native/picture_formats.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Takes the length from `bytes.size()`, since picture bytes may hold zeros that would end a C
// string early. GLib returns a newly allocated, zero-terminated string, so the text is copied into
// `out` before `g_free` releases it.
std::string base64Of(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

TEST(ImageReaders, EveryMethodRefusesATinyFileClaimingAHugeSize) {
  testing::ScratchDir dir;
  struct Picture {
    const char* name;
    std::string bytes;
    std::uint32_t width;
    std::uint32_t height;
  };
  // 100000 x 100000 is ten thousand million pixels. A JPEG header keeps each side in 16 bits, so
  // 65535 is its largest and the claim there stays at 60000.
  const Picture pictures[] = {
      {"png", testing::pngClaiming(100000, 100000), 100000, 100000},
      {"jpeg", testing::jpegClaiming(60000, 60000), 60000, 60000},
  };
  for (const auto& picture : pictures) {
    const std::string path = (dir / (std::string("claimed.") + picture.name)).string();
    testing::writeFile(path, picture.bytes);
    // Kept without an extension: the two writing methods add their own, and the same two names are
    // looked for once all methods have run.
    const std::string out = (dir / "out").string();
    struct Method {
      const char* name;
      json params;
    };
    // Seven of the methods open the file at `path`. The base64 one gets the same bytes inside the
    // request, so its refusal has to come from decoding memory rather than from a file.
    const Method methods[] = {
        {"image_thumbnail", {{"path", path}, {"output_path", out + ".jpg"}}},
        {"image_as_png", {{"path", path}, {"output_path", out + ".png"}}},
        {"check_picture", {{"path", path}}},
        {"read_text", {{"path", path}}},
        {"copy_image_to_clipboard", {{"path", path}}},
        {"copy_image_data_to_clipboard", {{"png_base64", base64Of(picture.bytes)}}},
        {"pin_image", {{"path", path}}},
        {"show_capture_preview", {{"path", path}, {"caption", "Shot"}}},
    };
    for (const auto& method : methods) {
      SCOPED_TRACE(std::string(picture.name) + " through " + method.name);
      // A success makes `errorMessage` return "", and any other failure has another text, so only
      // a refusal that names the claimed width and height matches.
      EXPECT_EQ(testing::errorMessage(testing::invoke(method.name, method.params)),
                testing::tooLargeMessage(picture.width, picture.height));
    }
    // Measuring reads only the header and tells what it claims.
    EXPECT_EQ(json::parse(testing::invoke("probe_image", {{"path", path}}))["result"],
              (json{{"width", picture.width}, {"height", picture.height}}));
    EXPECT_FALSE(fs::exists(out + ".jpg"));
    EXPECT_FALSE(fs::exists(out + ".png"));
  }
}

TEST(ImageReaders, EveryFormatTheImportTakesIsMeasuredAndPassesTheExportsCheck) {
  testing::ScratchDir dir;
  for (const auto& format : testing::pictureFormats()) {
    SCOPED_TRACE(format.name);
    // The name is built from the format's name and extension, which gives each format a file of
    // its own as long as those pairs differ.
    const std::string path = (dir / (std::string(format.name) + "." + format.extension)).string();
    ASSERT_TRUE(testing::writeQuarters(format, path));
    EXPECT_EQ(json::parse(testing::invoke("probe_image", {{"path", path}})),
              (json{{"ok", true}, {"result", {{"width", 64}, {"height", 48}}}}));
    EXPECT_EQ(testing::invoke("check_picture", {{"path", path}}), R"({"ok":true,"result":null})");
    // Cut short, a picture is refused by both.
    const std::string bytes = testing::readFileBytes(path);
    // The half file replaces the whole one under the same path. `rfind(prefix, 0)` looks at
    // position 0 only, so 0 means the message starts with the prefix; the empty text of a success
    // would give npos and fail.
    testing::writeFile(path, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(testing::errorMessage(testing::invoke("check_picture", {{"path", path}}))
                  .rfind("The image could not be read: ", 0),
              0u);
  }
  // Read whole, the formats without a header reader of their own still tell the size their header
  // claims, as PNG does.
  const std::pair<std::string, std::string> claims[] = {{"gif", testing::gifClaiming(20000, 20000)},
                                                        {"bmp", testing::bmpClaiming(20000, 20000)},
                                                        {"tiff", testing::tiffClaiming(20000, 20000)}};
  // All three claims go in turn to one file without an extension, so the name gives no hint of the
  // format and the bytes alone have to tell it.
  for (const auto& [name, claimed] : claims) {
    SCOPED_TRACE(name);
    testing::writeFile(dir / "claimed", claimed);
    EXPECT_EQ(json::parse(testing::invoke("probe_image", {{"path", (dir / "claimed").string()}}))["result"],
              (json{{"width", 20000}, {"height", 20000}}));
  }
}

TEST(ImageReaders, EveryFormatTheImportTakesIsHandedOutAsThePngTheExportsDraw) {
  testing::ScratchDir dir;
  const std::string out = (dir / "page.png").string();
  for (const auto& format : testing::pictureFormats()) {
    SCOPED_TRACE(format.name);
    const std::string path = (dir / (std::string(format.name) + "." + format.extension)).string();
    ASSERT_TRUE(testing::writeQuarters(format, path));
    // `maxSide` is a json value so that null can stand for a request without the parameter.
    struct Size {
      json maxSide;
      int width;
      int height;
    };
    // The picture is 64x48. Without a limit it keeps its size; a limit of 32 halves the longer
    // side and the other follows, giving 32x24; a limit of 1000 exceeds both sides and must not
    // enlarge it.
    for (const Size& size : {Size{nullptr, 64, 48}, Size{32, 32, 24}, Size{1000, 64, 48}}) {
      SCOPED_TRACE("max_side " + size.maxSide.dump());
      json params = {{"path", path}, {"output_path", out}};
      if (!size.maxSide.is_null()) params["max_side"] = size.maxSide;
      EXPECT_EQ(json::parse(testing::invoke("image_as_png", params))["result"],
                (json{{"output_path", out}, {"width", size.width}, {"height", size.height}}));
      const std::string written = testing::readFileBytes(out);
      ASSERT_EQ(written.rfind("\x89PNG", 0), 0u);
      auto shown = image::decodeImageFile(out);
      ASSERT_TRUE(shown);
      // Stops the test here on a mismatch, because the pixel index below combines this width with
      // coordinates worked out from the expected size.
      ASSERT_EQ(shown->width, size.width);
      // Quarters run left to right, then top to bottom, and each is sampled at its middle, away
      // from edges that scaling or lossy coding may blur. In the 64x48 picture, quarter 3 gives x
      // = 3 * 64 / 4 = 48 and y = 36, so its three colour bytes start at (36 * 64 + 48) * 3 =
      // 7056.
      for (std::size_t q = 0; q < 4; ++q) {
        const int x = (q % 2 == 0 ? 1 : 3) * size.width / 4;
        const int y = (q < 2 ? 1 : 3) * size.height / 4;
        const std::uint8_t* p = &shown->pixels[(static_cast<std::size_t>(y) * shown->width + x) * 3];
        EXPECT_TRUE(testing::near({p[0], p[1], p[2]}, testing::kQuarters[q]))
            << "quarter " << q << ": " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]};
      }
      // Removed after each size, so a later read cannot pick up an earlier result and the check
      // after the cut-short picture can prove that nothing was written.
      fs::remove(out);
    }
    // Cut short, a picture is refused as the exports refuse it, and nothing is written.
    const std::string bytes = testing::readFileBytes(path);
    testing::writeFile(path, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(testing::errorMessage(testing::invoke("image_as_png", {{"path", path}, {"output_path", out}}))
                  .rfind("The image could not be read: ", 0),
              0u);
    EXPECT_FALSE(fs::exists(out));
  }
  // By now the loop has cut all of its pictures in half, so getting the range message, not the
  // unreadable-image one, shows that a bad `max_side` is reported ahead of a bad picture.
  EXPECT_EQ(testing::errorMessage(testing::invoke(
                "image_as_png", {{"path", (dir / "png.png").string()}, {"output_path", out}, {"max_side", 0}})),
            "max_side must be in 1...8192");

  // Transparency stays: a half-transparent picture is written with its alpha channel.
  std::vector<std::uint8_t> bgra(8 * 8 * 4, 0);
  // Bytes lie as blue, green, red, alpha: each of the 64 pixels becomes full red at alpha 128,
  // about half.
  for (std::size_t i = 0; i < bgra.size(); i += 4) bgra[i + 2] = 255, bgra[i + 3] = 128;
  // The 32 is the length of one row in bytes: 8 pixels of 4 bytes.
  auto translucent = image::encode({bgra.data(), 8, 8, 32, image::PixelFormat::bgra}, image::ImageKind::png);
  ASSERT_TRUE(translucent);
  testing::writeFile(dir / "translucent.png", std::string(translucent->begin(), translucent->end()));
  ASSERT_EQ(testing::invoke("image_as_png", {{"path", (dir / "translucent.png").string()}, {"output_path", out}})
                .find("\"ok\":true"),
            1u);
  const std::string written = testing::readFileBytes(out);
  // The colour type sits at offset 25: 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4
  // each of width and height, and 1 of bit depth come before it. The size check keeps that index
  // within the file.
  ASSERT_GT(written.size(), 26u);
  EXPECT_EQ(written[25], 6) << "colour type RGBA";
}

TEST(ImageReaders, A200MegapixelPhotoGetsItsThumbnailAndPassesTheExportsCheck) {
  testing::ScratchDir dir;
  const std::string path = (dir / "photo.jpg").string();
  // The counterpart to the refusals in the first test: 60000 x 60000, or 3.6 thousand million
  // pixels, is turned away there, while a real photo of this size must still be accepted.
  ASSERT_TRUE(testing::writeLargePhoto(path));
  const json thumbnail =
      json::parse(testing::invoke("image_thumbnail", {{"path", path}, {"output_path", (dir / "thumb.jpg").string()}}));
  // Must stop the test on a failure reply: `thumbnail` is const, and reading a missing "result"
  // key from a const json value is undefined.
  ASSERT_TRUE(thumbnail["ok"]) << thumbnail;
  EXPECT_EQ(thumbnail["result"]["width"], 640);
  EXPECT_EQ(thumbnail["result"]["height"], 480);
  EXPECT_EQ(testing::invoke("check_picture", {{"path", path}}), R"({"ok":true,"result":null})");
}

}  // namespace
}  // namespace kovane::native
