// Displays, windows and their pictures on the private X server: the one display list, the window
// list, thumbnails, icons, and the program's own windows left out of every picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "native/capture/screen_support.h"
#include "native/invoke_support.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Grabber.h"
#include "platform/x11/MenuBar.h"
#include "platform/x11/Monitors.h"
#include "platform/x11/WindowIcon.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using testing::Child;
using testing::shell;

json call(std::string_view method, const json& params = json::object()) {
  return json::parse(testing::invoke(method, params));
}

// Two displays side by side on the one screen, removed again when the test ends.
struct TwoMonitors {
  TwoMonitors() {
    // The left one takes over the screen's output, so the screen's own monitor steps aside.
    shell("xrandr --setmonitor kovane-left 960/254x1080/286+0+0 screen 2>&1");
    shell("xrandr --setmonitor kovane-right 960/254x1080/286+960+0 none 2>&1");
  }
  ~TwoMonitors() {
    shell("xrandr --delmonitor kovane-left 2>&1");
    shell("xrandr --delmonitor kovane-right 2>&1");
  }
};

// The colour of one pixel as 0xRRGGBB.
std::uint32_t pixelAt(const x11::BgraImage& image, int x, int y) {
  const auto* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Grabs the area until the pixel has the colour (a new window paints a moment after it maps).
std::uint32_t settledPixel(const x11::PixelRect& area, int x, int y, std::uint32_t wanted);

bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 24) return false;
  }
  return true;
}

std::uint32_t settledPixel(const x11::PixelRect& area, int x, int y, std::uint32_t wanted) {
  std::uint32_t seen = 0;
  kovane::testing::wait_until(
      [&] {
        auto picture = x11::grabArea(area, false);
        if (picture) seen = pixelAt(*picture, x, y);
        return picture && near(seen, wanted);
      },
      std::chrono::seconds(5), std::chrono::milliseconds(50));
  return seen;
}

TEST(ScreenDisplays, VirtualMonitorsAreDisplaysWithStableIdsAndThePointerPicksOne) {
  TwoMonitors monitors;
  const auto first = call("enumerate_displays");
  ASSERT_TRUE(first["ok"]) << first;
  const auto& list = first["result"];
  ASSERT_EQ(list.size(), 2u) << list;
  EXPECT_EQ(list[0]["name"], "kovane-left");
  EXPECT_EQ(list[0]["id"], x11::monitorIdForName("kovane-left"));
  EXPECT_EQ(list[1]["frame"], (json{{"x", 960.0}, {"y", 0.0}, {"width", 960.0}, {"height", 1080.0}}));
  EXPECT_EQ(list[1]["pixel_width"], 960);
  EXPECT_EQ(static_cast<int>(list[0]["is_main"]) + static_cast<int>(list[1]["is_main"]), 1);
  // The same display keeps its identifier from one call to the next.
  EXPECT_EQ(call("enumerate_displays")["result"], list);

  struct Case {
    int x;
    std::size_t display;
  };
  for (const auto& c : {Case{100, 0}, Case{1500, 1}, Case{959, 0}, Case{960, 1}}) {
    SCOPED_TRACE(c.x);
    shell("xdotool mousemove " + std::to_string(c.x) + " 500");
    EXPECT_EQ(call("display_at_pointer")["result"]["display_id"], list[c.display]["id"]);
  }
}

TEST(ScreenWindows, ListsOtherProgramsWindowsWithTheirApplication) {
  Child shown(testing::colourWindow("kovane listed", "blue", 50, 60, 200, 150));
  Child tiny(testing::colourWindow("kovane tiny", "red", 400, 60, 30, 30));
  Child mine(testing::colourWindow("kovane mine", "green", 600, 60, 200, 150));
  ASSERT_TRUE(testing::waitForWindow("kovane listed"));
  ASSERT_TRUE(testing::waitForWindow("kovane tiny"));
  const auto own = testing::waitForWindow("kovane mine");
  ASSERT_TRUE(own);
  testing::setWindowPid(own->client, getpid());

  const auto reply = call("enumerate_windows");
  ASSERT_TRUE(reply["ok"]) << reply;
  std::vector<std::string> titles;
  for (const auto& w : reply["result"]) titles.push_back(w["title"]);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "kovane listed"), titles.end());
  EXPECT_EQ(std::find(titles.begin(), titles.end(), "kovane tiny"), titles.end());
  EXPECT_EQ(std::find(titles.begin(), titles.end(), "kovane mine"), titles.end());
  for (const auto& w : reply["result"]) {
    if (w["title"] != "kovane listed") continue;
    EXPECT_EQ(w["app_name"], "ffplay");
    EXPECT_EQ(w["bundle_id"], "ffplay");
    EXPECT_EQ(w["pid"], shown.pid());
    EXPECT_EQ(w["frame"], (json{{"x", 50.0}, {"y", 60.0}, {"width", 200.0}, {"height", 150.0}}));
    EXPECT_TRUE(w["is_on_screen"]);
  }
}

// Titles and classes written in any of X's text types come out as UTF-8, so one window with a
// Latin-1 title cannot break the whole list.
TEST(ScreenWindows, TitlesAndClassesOfEveryTextTypeAreListedAsUtf8) {
  Child latin(testing::colourWindow("kovane latin", "blue", 50, 300, 200, 150));
  Child broken(testing::colourWindow("kovane broken", "blue", 300, 300, 200, 150));
  const auto latinWindow = testing::waitForWindow("kovane latin");
  const auto brokenWindow = testing::waitForWindow("kovane broken");
  ASSERT_TRUE(latinWindow && brokenWindow);
  const auto id = [](const x11::ScreenWindow& w) { return std::to_string(w.client); };
  // Through Xlib, as an older program writes them: WM_NAME and WM_CLASS of type STRING (Latin-1).
  shell("xprop -id " + id(*latinWindow) + " -remove _NET_WM_NAME");
  shell("xprop -id " + id(*latinWindow) + " -f WM_NAME 8s -set WM_NAME \"$(printf 'Kovane caf\\351')\"");
  shell("xprop -id " + id(*latinWindow) + " -f WM_CLASS 8s -set WM_CLASS \"$(printf 'Caf\\351')\"");
  // A UTF8_STRING that is not UTF-8.
  shell("xprop -id " + id(*brokenWindow) + " -f _NET_WM_NAME 8u -set _NET_WM_NAME \"$(printf 'Kovane \\377x')\"");
  const auto listed = [&](const std::string& title) {
    json found;
    kovane::testing::wait_until(
        [&] {
          const auto reply = call("enumerate_windows");
          if (!reply["ok"]) {
            found = reply;
            return true;
          }
          for (const auto& w : reply["result"]) {
            if (w["title"] == title) found = w;
          }
          return !found.is_null();
        },
        std::chrono::seconds(5), std::chrono::milliseconds(100));
    return found;
  };
  const auto shownLatin = listed("Kovane caf\u00e9");
  ASSERT_TRUE(shownLatin.is_object()) << shownLatin;
  EXPECT_EQ(shownLatin["bundle_id"], "Caf-");  // the class, its one letter outside ASCII made a "-"
  EXPECT_TRUE(listed("Kovane \uFFFDx").is_object());
}

TEST(ScreenPictures, OwnWindowsAreLeftOutAndAWindowIsReadWhole) {
  Child below(testing::colourWindow("kovane below", "blue", 100, 100, 300, 300));
  ASSERT_TRUE(testing::waitForWindow("kovane below"));
  Child over(testing::colourWindow("kovane over", "red", 150, 150, 100, 100));
  const auto own = testing::waitForWindow("kovane over");
  ASSERT_TRUE(own);
  const auto target = testing::waitForWindow("kovane below");

  // Before the window is ours it shows; once it is ours the window below shows through.
  const auto before = settledPixel({100, 100, 300, 300}, 100, 100, 0xff0000);
  EXPECT_TRUE(near(before, 0xff0000)) << std::hex << before;
  testing::setWindowPid(own->client, getpid());
  // The first picture after the windows get pictures of their own may still hold what covered
  // them; the window below repaints on the exposure that follows.
  const auto after = settledPixel({100, 100, 300, 300}, 100, 100, 0x0000ff);
  EXPECT_TRUE(near(after, 0x0000ff)) << std::hex << after;
  auto picture = x11::grabArea({100, 100, 300, 300}, false);
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_TRUE(near(pixelAt(*picture, 10, 10), 0x0000ff));
  EXPECT_EQ(picture->pixels[3], 0xff);

  // A window is read from its own picture: what covers it on screen is not in it.
  testing::setWindowPid(own->client, 1);
  auto whole = x11::grabWindow(target->client, false);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->width, 300);
  EXPECT_EQ(whole->height, 300);
  EXPECT_TRUE(near(pixelAt(*whole, 100, 100), 0x0000ff)) << std::hex << pixelAt(*whole, 100, 100);
}

// Which panels are the menu bar a recording hides: a dock at most 60 points tall along the top of
// a display, nothing else.
TEST(MenuBar, OnlyAShortPanelAlongADisplaysTopIsTheMenuBar) {
  const std::vector<x11::PixelRect> displays{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const auto window = [](std::uint32_t id, x11::PixelRect frame, x11::WindowKind kind = x11::WindowKind::dock) {
    x11::ScreenWindow w;
    w.topLevel = w.client = id;
    w.topLevelBounds = w.bounds = frame;
    w.kind = kind;
    w.viewable = true;
    w.pid = 100;
    return w;
  };
  struct Case {
    const char* name;
    x11::ScreenWindow window;
    double scale;
    bool menuBar;
  };
  const Case cases[] = {
      {"a top panel", window(1, {0, 0, 1920, 28}), 1, true},
      {"60 points tall", window(2, {0, 0, 1920, 60}), 1, true},
      {"61 points tall", window(3, {0, 0, 1920, 61}), 1, false},
      {"60 points at twice the pixels", window(4, {0, 0, 1920, 120}), 2, true},
      {"one point off the top", window(5, {0, 1, 800, 28}), 1, true},
      {"two points off the top", window(6, {0, 2, 800, 28}), 1, false},
      {"a bottom panel", window(7, {0, 1052, 1920, 28}), 1, false},
      {"a dock on the left", window(8, {0, 0, 48, 1080}), 1, false},
      {"the second display's top", window(9, {1920, 0, 1280, 24}), 1, true},
      {"across both displays", window(10, {0, 0, 3200, 24}), 1, false},
      {"an ordinary window at the top", window(11, {0, 0, 800, 28}, x11::WindowKind::normal), 1, false},
      {"this program's own panel",
       [&] {
         auto w = window(12, {0, 0, 1920, 28});
         w.pid = 42;
         return w;
       }(),
       1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x11::menuBarWindows({c.window}, displays, c.scale, 42).contains(c.window.topLevel), c.menuBar);
  }
}

// A recording that hides the menu bar leaves out the top panel and keeps the other panels.
TEST(MenuBar, HidingItLeavesTheOtherPanelsInThePicture) {
  const auto monitors = x11::listMonitors();
  ASSERT_TRUE(monitors && !monitors->empty());
  const x11::PixelRect screen = x11::primaryMonitor(*monitors)->bounds;
  Child top(testing::colourWindow("kovane top panel", "red", screen.x, screen.y, screen.width, 28));
  Child bottom(
      testing::colourWindow("kovane bottom panel", "blue", screen.x, screen.y + screen.height - 28, screen.width, 28));
  const auto topWindow = testing::waitForWindow("kovane top panel");
  const auto bottomWindow = testing::waitForWindow("kovane bottom panel");
  ASSERT_TRUE(topWindow && bottomWindow);
  for (const auto& w : {*topWindow, *bottomWindow}) {
    shell("xprop -id " + std::to_string(w.client) +
          " -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DOCK");
  }
  ASSERT_TRUE(near(settledPixel(screen, 10, 10, 0xff0000), 0xff0000));
  ASSERT_TRUE(near(settledPixel(screen, 10, screen.height - 10, 0x0000ff), 0x0000ff));

  auto connection = x11::Connection::open();
  ASSERT_TRUE(connection) << connection.error().message;
  auto grabber = x11::ScreenGrabber::create(std::move(*connection), x11::ScreenGrabber::Transfer::any);
  ASSERT_TRUE(grabber) << grabber.error().message;
  x11::GrabRequest request;
  request.area = screen;
  request.hideMenuBar = true;
  // The panels' own pictures may take a frame to fill once they are composed.
  std::uint32_t topColour = 0xff0000, bottomColour = 0;
  const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(std::chrono::seconds(5));
  while (std::chrono::steady_clock::now() < deadline && (near(topColour, 0xff0000) || !near(bottomColour, 0x0000ff))) {
    auto view = (*grabber)->grab(request);
    ASSERT_TRUE(view && *view) << (view ? "no picture" : view.error().message);
    const auto colourAt = [&](int x, int y) {
      const auto* p = (*view)->data + static_cast<std::size_t>(y) * (*view)->stride + static_cast<std::size_t>(x) * 4;
      return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    };
    topColour = colourAt(10, 10);
    bottomColour = colourAt(10, screen.height - 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(near(topColour, 0xff0000)) << std::hex << topColour;
  EXPECT_TRUE(near(bottomColour, 0x0000ff)) << std::hex << bottomColour;
}

// A recording hands its picture to a later stage and grabs the next one meanwhile: a picture
// still held keeps its pixels, and one let go has its memory read into again.
TEST(ScreenPictures, AHeldPictureKeepsItsPixelsThroughLaterGrabs) {
  Child red(testing::colourWindow("kovane held red", "red", 0, 0, 100, 100));
  ASSERT_TRUE(testing::waitForWindow("kovane held red"));
  const x11::PixelRect area{0, 0, 100, 100};
  ASSERT_TRUE(near(settledPixel(area, 50, 50, 0xff0000), 0xff0000));
  auto connection = x11::Connection::open();
  ASSERT_TRUE(connection) << connection.error().message;
  auto grabber = x11::ScreenGrabber::create(std::move(*connection), x11::ScreenGrabber::Transfer::sharedMemory);
  ASSERT_TRUE(grabber) << grabber.error().message;
  x11::GrabRequest request;
  request.area = area;
  auto first = (*grabber)->grab(request);
  ASSERT_TRUE(first && *first);
  ASSERT_TRUE((*first)->hold);
  const auto colourOf = [](const x11::FrameView& view) {
    const auto* p = view.data + 50 * view.stride + 50 * 4;
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  };
  EXPECT_TRUE(near(colourOf(**first), 0xff0000));

  Child blue(testing::colourWindow("kovane held blue", "blue", 0, 0, 100, 100));
  ASSERT_TRUE(testing::waitForWindow("kovane held blue"));
  ASSERT_TRUE(near(settledPixel(area, 50, 50, 0x0000ff), 0x0000ff));
  auto second = (*grabber)->grab(request);
  ASSERT_TRUE(second && *second);
  EXPECT_NE((*second)->data, (*first)->data);
  EXPECT_TRUE(near(colourOf(**second), 0x0000ff));
  EXPECT_TRUE(near(colourOf(**first), 0xff0000)) << std::hex << colourOf(**first);

  // Once both are let go, the next grab reads into memory it had before.
  std::set<const std::uint8_t*> used{(*first)->data, (*second)->data};
  first->value().hold.reset();
  second->value().hold.reset();
  auto third = (*grabber)->grab(request);
  ASSERT_TRUE(third && *third);
  EXPECT_TRUE(used.contains((*third)->data));
}

TEST(ScreenPictures, ThumbnailsAreSizedJpegsAndRefuseBadWidths) {
  Child window(testing::colourWindow("kovane thumb", "yellow", 0, 0, 200, 100));
  const auto w = testing::waitForWindow("kovane thumb");
  ASSERT_TRUE(w);
  const auto main = call("enumerate_displays")["result"][0];
  const json displaySource = {{"display_id", main["id"]}};
  const json windowSource = {{"window_id", w->client}};
  struct Case {
    const char* method;
    json params;
    int width;
    int height;
    const char* error;
  };
  const Case cases[] = {
      {"display_thumbnail", {{"display_id", main["id"]}, {"max_width", 300}}, 300, 169, nullptr},
      {"window_thumbnail", windowSource, 200, 100, nullptr},
      {"window_thumbnail", {{"window_id", w->client}, {"max_width", 50}}, 50, 25, nullptr},
      {"display_thumbnail", {{"display_id", main["id"]}, {"max_width", 0}}, 0, 0, "max_width must be in 1...8192"},
      {"window_thumbnail", {{"window_id", w->client}, {"max_width", 8193}}, 0, 0, "max_width must be in 1...8192"},
      {"display_thumbnail", {{"display_id", 12345}}, 0, 0, "Display 12345 is not available"},
      {"window_thumbnail", {{"window_id", 12345}}, 0, 0, "Window 12345 is not available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + c.params.dump());
    const auto reply = call(c.method, c.params);
    if (c.error != nullptr) {
      EXPECT_EQ(reply["error"]["message"], c.error);
      continue;
    }
    ASSERT_TRUE(reply["ok"]) << reply;
    EXPECT_EQ(reply["result"]["width"], c.width);
    EXPECT_EQ(reply["result"]["height"], c.height);
    EXPECT_TRUE(reply["result"]["jpeg_base64"].get<std::string>().starts_with("/9j/"));  // FF D8 FF
  }
}

TEST(ScreenPictures, AppIconsComeFromTheThemeOrTheWindow) {
  namespace fs = std::filesystem;
  Child window(testing::colourWindow("kovane icon", "white", 0, 0, 100, 100));
  const auto w = testing::waitForWindow("kovane icon");
  ASSERT_TRUE(w);
  // Without a desktop entry the window's own icon serves: 2 x 2 opaque red.
  shell("xprop -id " + std::to_string(w->client) +
        " -f _NET_WM_ICON 32c -set _NET_WM_ICON 2,2,0xffff0000,0xffff0000,0xffff0000,0xffff0000");
  struct Case {
    json params;
    const char* error;
  };
  const Case cases[] = {
      {{{"bundle_id", "ffplay"}, {"size", 16}}, nullptr},
      {{{"bundle_id", "ffplay"}}, nullptr},
      {{{"bundle_id", "ffplay"}, {"size", 0}}, "size must be in 1...1024"},
      {{{"bundle_id", "ffplay"}, {"size", 1025}}, "size must be in 1...1024"},
      {{{"bundle_id", "no.such.app"}}, "No application found for the bundle identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const auto reply = call("app_icon", c.params);
    if (c.error != nullptr) {
      EXPECT_EQ(reply["error"]["message"], c.error);
    } else {
      ASSERT_TRUE(reply["ok"]) << reply;
      EXPECT_TRUE(reply["result"]["png_base64"].get<std::string>().starts_with("iVBORw0KGgo"));  // PNG signature
    }
  }
}

TEST(WindowIcons, PicksTheSmallestIconAtLeastTheAskedSize) {
  // Three icons: 1x1, 4x4 and 2x2, each a run of ARGB values.
  std::vector<std::uint32_t> value{1, 1, 0xff000001};
  value.insert(value.end(), {4, 4});
  value.insert(value.end(), 16, 0xff000004);
  value.insert(value.end(), {2, 2});
  value.insert(value.end(), 4, 0x80000002);
  struct Case {
    int size;
    int side;
  };
  for (const auto& c : {Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{64, 4}}) {
    SCOPED_TRACE(c.size);
    const auto icon = x11::pickIcon(value, c.size);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, c.side);
    EXPECT_EQ(icon->pixels[0], c.side);  // blue carries the side
  }
  EXPECT_EQ(x11::pickIcon(value, 2)->pixels[3], 0x80);
  // A value that claims more pixels than it holds gives nothing.
  EXPECT_FALSE(x11::pickIcon({3, 3, 1, 2}, 3));
  EXPECT_FALSE(x11::pickIcon({}, 16));
}

}  // namespace
}  // namespace kovane::native
