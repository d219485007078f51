// Screenshots on the private X server: every format's file, a covered window's own content, the
// refusals, a frozen area reused once within its time, and no file at the path after a kill.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "capture/HostClock.h"
#include "capture/Screenshots.h"
#include "native/capture/screen_support.h"
#include "native/invoke_support.h"
#include "platform/image/ImageCodec.h"
#include "platform/x11/Monitors.h"
#include "support/build_paths.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Child;

// The process id in the name keeps test processes that run at the same time apart. Tests in one
// process share the path, so each relies on the destructor having removed the last one's files: a
// picture left behind would make the next request for its name fail.
struct Folder {
  Folder() : path(fs::temp_directory_path() / ("kovane-shots-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path operator/(const std::string& name) const { return path / name; }
  fs::path path;
};

// Sends one request through the driver's method and hands back the parsed reply without judging
// it, so refusals can be tested too. The pointer is left out because it could cover a pixel under
// test. A confirmed frozen picture can only be used when `live` is false, so the default always
// takes a fresh one.
json screenshot(const json& source, const fs::path& path, const std::string& format, bool live = true) {
  return json::parse(testing::invoke("take_screenshot", {{"source", source},
                                                         {"output_path", path.string()},
                                                         {"format", format},
                                                         {"show_cursor", false},
                                                         {"live", live}}));
}

using testing::mainDisplay;

// The colour at a pixel of an image file, as 0xRRGGBB.
std::uint32_t filePixel(const fs::path& path, int x, int y) {
  auto image = image::decodeImageFile(path);
  // No real pixel gives this value, since the top byte of a decoded one is zero. near() looks at
  // the low three bytes only and still tells it from red: 0xad is 173, which is 82 away from 255.
  if (!image) return 0xdeadbeef;
  // Pixels are three bytes each, in rows without padding: (5, 5) in a picture 40 wide starts at
  // byte (5 * 40 + 5) * 3 = 615. The point must lie inside the picture, as nothing here checks it.
  const auto* p = image->pixels.data() + (static_cast<std::size_t>(y) * image->width + x) * 3;
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// Compares red, green and blue each on its own, so a large error in one cannot hide behind the
// others. A difference of 24 still passes: 0xe70000 is near 0xff0000, 0xe60000 is not.
bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 24) return false;
  }
  return true;
}

TEST(Screenshots, EachFormatWritesAFileOfTheDisplaysSize) {
  Folder folder;
  const json display{{"type", "display"}, {"display_id", mainDisplay()}};
  struct Case {
    const char* format;
    image::ImageKind kind;
  };
  for (const auto& c : {Case{"png", image::ImageKind::png}, Case{"jpeg", image::ImageKind::jpeg},
                        Case{"heic", image::ImageKind::heic}}) {
    SCOPED_TRACE(c.format);
    const auto path = folder / (std::string("shot.") + c.format);
    const auto reply = screenshot(display, path, c.format);
    ASSERT_TRUE(reply["ok"]) << reply;
    const auto& result = reply["result"];
    EXPECT_EQ(result["output_path"], path.string());
    EXPECT_EQ(result["width"], 1920);
    EXPECT_EQ(result["height"], 1080);
    // The size in the reply must be that of the finished file, so it cannot be taken before the
    // last byte is written.
    EXPECT_EQ(result["file_size"], fs::file_size(path));
    // The reply could be right about a wrong file, so kind and size are read back from the file as
    // well.
    auto info = image::readImageInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, c.kind);
    EXPECT_EQ(info->width, 1920);
    EXPECT_EQ(info->height, 1080);
  }
}

// On screen the red window spans 100 to 400 across and 100 to 300 down, the blue one 250 to 450
// and 150 to 350. In the red window's own coordinates everything from (150, 50) to its lower right
// corner is therefore covered.
TEST(Screenshots, AWindowIsItsOwnContentEvenWhereAnotherCoversIt) {
  Folder folder;
  Child below(testing::colourWindow("kovane below", "red", 100, 100, 300, 200));
  const auto window = testing::waitForWindow("kovane below");
  ASSERT_TRUE(window);
  // Started only once the red window is viewable, so that the blue one comes up over it and not
  // under it.
  Child above(testing::colourWindow("kovane above", "blue", 250, 150, 200, 200));
  ASSERT_TRUE(testing::waitForWindow("kovane above"));

  const json source{{"type", "window"}, {"window_id", window->client}};
  const auto path = folder / "window.png";
  // A window paints a moment after it maps, and again after the first capture redirects it (its
  // off-screen picture starts as a copy of the screen, blue where the other window stood): take
  // pictures until the covered corner is its own too.
  const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(std::chrono::seconds(5));
  while (std::chrono::steady_clock::now() < deadline) {
    // A request for a path that exists is refused, so the last round's picture has to go first.
    fs::remove(path);
    const auto reply = screenshot(source, path, "png");
    ASSERT_TRUE(reply["ok"]) << reply;
    // (10, 10) is in the open and (200, 100) is covered. If the time runs out first, the loop just
    // ends and the checks below judge the last picture taken.
    if (near(filePixel(path, 10, 10), 0xff0000) && near(filePixel(path, 200, 100), 0xff0000)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The loop leaves its last picture in place, so one more request must be refused, and the checks
  // below still read that picture.
  EXPECT_EQ(screenshot(source, path, "png")["error"]["message"], "Output file already exists");
  auto info = image::readImageInfo(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 300);
  EXPECT_EQ(info->height, 200);
  // (200, 100) in the window lies under the blue one on screen.
  EXPECT_TRUE(near(filePixel(path, 200, 100), 0xff0000)) << std::hex << filePixel(path, 200, 100);
  // This point is at (390, 290) on the screen, also under the blue window, close to the red one's
  // far corner.
  EXPECT_TRUE(near(filePixel(path, 290, 190), 0xff0000));
}

TEST(Screenshots, BadRequestsAreRefusedBeforeAnyFileIsWritten) {
  Folder folder;
  // Serves the "existing file" case and is the one file the count at the end may find.
  std::ofstream(folder / "taken.png") << "x";
  const json display{{"type", "display"}, {"display_id", mainDisplay()}};
  auto area = [](double x, double y, double w, double h) {
    return json{
        {"type", "area"}, {"display_id", mainDisplay()}, {"rect", {{"x", x}, {"y", y}, {"width", w}, {"height", h}}}};
  };
  struct Case {
    const char* name;
    json source;
    std::string path;
    std::string code;
    std::string message;
  };
  // Each case has a single fault: bad paths come with a good display, bad sources with a free
  // path. The area from -1e9 reaches to 1e9 and so contains the whole display, yet it is refused,
  // not clipped. The window's number comes back in decimal: 0x7ffffff is 134217727.
  const Case cases[] = {
      {"relative path", display, "shots/a.png", "InvalidRequest", "output_path must be an absolute POSIX path"},
      {"dot-dot path", display, (folder / ".." / "a.png").string(), "InvalidRequest",
       "output_path must be an absolute POSIX path"},
      {"existing file", display, (folder / "taken.png").string(), "IoError", "Output file already exists"},
      {"missing folder", display, (folder / "none" / "a.png").string(), "IoError", "Output directory does not exist"},
      {"area outside every display", area(5000, 5000, 100, 100), (folder / "a.png").string(), "InvalidRequest",
       "Area rect is empty or outside the display bounds"},
      {"area under two points", area(10, 10, 1, 50), (folder / "a.png").string(), "InvalidRequest",
       "Area rect is empty or outside the display bounds"},
      {"area larger than any screen", area(0, 0, 1e308, 1e308), (folder / "a.png").string(), "InvalidRequest",
       "Area rect is empty or outside the display bounds"},
      {"area from far beyond any screen", area(-1e9, -1e9, 2e9, 2e9), (folder / "a.png").string(), "InvalidRequest",
       "Area rect is empty or outside the display bounds"},
      {"window that is gone", json{{"type", "window"}, {"window_id", 0x7ffffff}}, (folder / "a.png").string(),
       "WindowUnavailable", "Window 134217727 is not available"},
      {"display that is gone", json{{"type", "display"}, {"display_id", 424242}}, (folder / "a.png").string(),
       "DisplayUnavailable", "Display 424242 is not available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = screenshot(c.source, c.path, "png");
    ASSERT_FALSE(reply["ok"]) << reply;
    EXPECT_EQ(reply["error"]["code"], c.code);
    EXPECT_EQ(reply["error"]["message"], c.message);
  }
  EXPECT_EQ(screenshot(display, folder / "a.png", "gif")["error"]["code"], "InvalidRequest");
  // Only taken.png may be there, so a refused request leaves neither a picture nor a temporary
  // file.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path)) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Screenshots, AConfirmedFrozenAreaIsCutFromItsPictureOnceWithinThirtySeconds) {
  Folder folder;
  auto frozen = ScreenCaptureService::freezeAllDisplays(false);
  ASSERT_TRUE(frozen);
  const auto id = mainDisplay();
  ASSERT_EQ(frozen->count(id), 1u);
  // A copy, which is painted below and confirmed anew for each case.
  FrozenScreen screen = frozen->at(id);
  EXPECT_EQ(screen.image.width, 1920);
  // One pixel to a point on this display, which is why an area of 40 by 30 points gives a file of
  // 40 by 30 pixels.
  EXPECT_DOUBLE_EQ(screen.pointWidth, 1920);
  // Paint the frozen picture so that a live capture cannot be mistaken for it.
  for (std::size_t i = 0; i < screen.image.pixels.size(); i += 4) {
    // The bytes run blue, green, red, alpha, and alpha stays as it was. 200 is 0xc8, so a file cut
    // from this picture reads 0x00c800 everywhere, and png keeps that exactly.
    screen.image.pixels[i] = 0;
    screen.image.pixels[i + 1] = 200;
    screen.image.pixels[i + 2] = 0;
  }
  const Rect rect{100, 50, 40, 30};
  const json source{{"type", "area"},
                    {"display_id", id},
                    {"rect", {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}}};
  auto& store = FrozenScreenStore::shared();

  struct Case {
    const char* name;
    double age;
    Rect confirmed;
    bool live;
    bool frozenUsed;
  };
  // The first case meets every condition; each of the others breaks just one of them: the age, the
  // rectangle or the wish for a frozen picture.
  const Case cases[] = {
      {"just confirmed", 1, rect, false, true},
      {"31 seconds old", 31, rect, false, false},
      {"another rectangle", 1, Rect{100, 50, 40, 31}, false, false},
      {"live asked", 1, rect, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The time of confirming is set back by the age, on the same host clock, so no case has to
    // wait out the thirty seconds. Every round confirms again because the one before used the
    // picture up or dropped it.
    store.confirm(id, c.confirmed, screen, capture::seconds(capture::hostNow()) - c.age);
    const auto path = folder / ("area" + std::to_string(n++) + ".png");
    const auto reply = screenshot(source, path, "png", c.live);
    ASSERT_TRUE(reply["ok"]) << reply;
    EXPECT_EQ(reply["result"]["width"], 40);
    EXPECT_EQ(reply["result"]["height"], 30);
    // Checked both ways: where the frozen picture must not be used, finding its green is a
    // failure.
    EXPECT_EQ(filePixel(path, 5, 5) == 0x00c800, c.frozenUsed);
    // Consumed or cleared either way: the next one is live.
    const auto again = folder / ("again" + std::to_string(n) + ".png");
    // This request does not ask for a live picture, so green here would mean the store still held
    // the confirmed one, even after a request that was live or did not match.
    ASSERT_TRUE(screenshot(source, again, "png", false)["ok"]);
    EXPECT_NE(filePixel(again, 5, 5), 0x00c800u);
  }
}

// A scrolling capture of a source that names nothing on the screen is refused at its start, and
// leaves no session behind to finish.
TEST(Screenshots, AScrollingCaptureOfNothingIsRefusedAtOnce) {
  struct Case {
    const char* name;
    json source;
    std::string code;
  };
  const Case cases[] = {
      {"window 0", json{{"type", "window"}, {"window_id", 0}}, "WindowUnavailable"},
      {"display 99999", json{{"type", "display"}, {"display_id", 99999}}, "DisplayUnavailable"},
      {"an area larger than any screen",
       json{{"type", "area"},
            {"display_id", mainDisplay()},
            {"rect", {{"x", 0}, {"y", 0}, {"width", 1e308}, {"height", 1e308}}}},
       "InvalidRequest"},
      {"a camera", json{{"type", "camera"}}, "InvalidRequest"},
  };
  Folder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = json::parse(testing::invoke("start_scroll_capture", {{"source", c.source}}));
    ASSERT_FALSE(reply["ok"]) << reply;
    EXPECT_EQ(reply["error"]["code"], c.code);
    // Path and format are good here, so the missing session is what the driver has to complain
    // about.
    const auto finished = json::parse(testing::invoke(
        "finish_scroll_capture", {{"output_path", (folder / "scroll.png").string()}, {"format", "png"}}));
    EXPECT_EQ(finished["error"]["code"], "InvalidState") << finished;
  }
}

TEST(Screenshots, FrozenPicturesAreCutToWholePixelsInsideThePicture) {
  // 200 by 100 pixels stand for 100 by 50 points, so each point is two pixels wide and high.
  FrozenScreen screen{image::BgraImage{200, 100, std::vector<std::uint8_t>(200 * 100 * 4, 7)}, 100, 50};
  struct Case {
    const char* name;
    Rect rect;
    int width;
    int height;
  };
  // With fractions, 10.25 to 30.25 points is 20.5 to 60.5 pixels, widened to 20 to 61, so 41 wide.
  // The negative size runs back from 30 to 10 points, pixels 20 to 60. The clipped one starts at
  // pixel 180 of 200 and keeps 20.
  const Case cases[] = {
      {"twice the points", {10, 10, 20, 5}, 40, 10},
      {"fractions widen outwards", {10.25, 10.25, 20, 5}, 41, 11},
      {"negative size", {30, 15, -20, -5}, 40, 10},
      {"clipped at the edge", {90, 40, 50, 50}, 20, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cut = cropFrozen(screen, c.rect);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width, c.width);
    EXPECT_EQ(cut->height, c.height);
    EXPECT_EQ(cut->pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
  }
  // The first begins past the 100 points of width. The second lies inside but is only one pixel
  // wide, which is too little. The last two have no usable pixel numbers at all.
  for (const Rect& outside :
       {Rect{200, 0, 10, 10}, Rect{10, 10, 0.5, 10}, Rect{NAN, 0, 5, 5}, Rect{0, 0, 1e308, 1e308}}) {
    auto cut = cropFrozen(screen, outside);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, "Area rect is empty or outside the display bounds");
  }
}

// A driver killed at any moment of a screenshot leaves either the whole file or no file at all,
// and nothing else in the folder.
TEST(Screenshots, AKilledWriterLeavesNoPartialFile) {
  Folder folder;
  const json display{{"type", "display"}, {"display_id", mainDisplay()}};
  // Where a kill lands depends on the machine, so no delay is tied to an outcome: a missing file
  // is as good as a whole one.
  for (int delayMs : {20, 40, 60, 80, 100, 130, 160, 200, 300}) {
    SCOPED_TRACE(delayMs);
    const auto path = folder / ("killed" + std::to_string(delayMs) + ".png");
    const json request{
        {"method", "take_screenshot"},
        {"params", {{"source", display}, {"output_path", path.string()}, {"format", "png"}, {"live", true}}}};
    const auto input = folder / "request.json";
    std::ofstream(input) << request.dump() << "\n";
    // With `exec` the shell becomes the driver, so the pid killed below is the driver's own and
    // not that of a shell in front of it.
    Child driver(
        {"sh", "-c", std::string("exec ") + kovane::test_paths::native_driver() + " < '" + input.string() + "'"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(driver.pid(), SIGKILL);
    // Waits until the killed process is gone, so nothing can still be writing when the path is
    // looked at.
    driver.stop();
    if (fs::exists(path)) {
      auto info = image::readImageInfo(path);
      ASSERT_TRUE(info);
      EXPECT_EQ(info->width, 1920);
      // A file cut short could still have a good header, so the whole picture is decoded.
      EXPECT_TRUE(image::decodeImageFile(path));
    }
    // Removed so that the last loop sees only what the driver left.
    fs::remove(input);
  }
  for (const auto& entry : fs::directory_iterator(folder.path)) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("killed")) << entry.path();
  }
}

}  // namespace
}  // namespace kovane::native
