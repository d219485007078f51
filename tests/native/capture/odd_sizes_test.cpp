// Pictures of an odd size recorded through the native driver on the private X server: an area, a
// window and the camera, each into the even size below it, cut by their last column and row and
// not scaled: a one-pixel line lands on its own column and no column is black.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "native/capture/driver_process.h"
#include "native/capture/recording_support.h"
#include "native/media_probe.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using testing::DriverProcess;
using testing::shell;
using testing::startParams;

constexpr std::uint32_t kCyan = 0x00ffff;
constexpr std::uint32_t kWhite = 0xffffff;

// Windows of one colour that the X server paints itself, so every pixel of them is known; they
// go with the test's connection.
class PlainWindows {
 public:
  PlainWindows() : connection_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~PlainWindows() { xcb_disconnect(connection_); }
  PlainWindows(const PlainWindows&) = delete;
  PlainWindows& operator=(const PlainWindows&) = delete;

  // A window inside `parent` (the root when 0); one with a title is an application's window,
  // one without stands over the screen outside any window manager's care.
  std::uint32_t add(std::uint32_t parent, int x, int y, int width, int height, std::uint32_t rgb,
                    const std::string& title = "") {
    const xcb_window_t window = xcb_generate_id(connection_);
    const bool topLevel = parent == 0;
    const std::uint32_t values[] = {rgb, topLevel && title.empty() ? 1u : 0u};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, topLevel ? screen_->root : parent,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (!title.empty()) {
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(title.size()), title.data());
      const char cls[] = "plain\0Plain";
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls,
                          cls);
    }
    xcb_map_window(connection_, window);
    // Answered once the server has mapped and painted it.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return window;
  }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

// One row of the movie's luma at a time, 0 to 255.
std::vector<int> lumaRow(const std::filesystem::path& file, double at, int y, int width) {
  const auto raw = shell("ffmpeg -hide_banner -loglevel error -ss " + std::to_string(at) + " -i '" + file.string() +
                         "' -frames:v 1 -f rawvideo -pix_fmt gray -");
  std::vector<int> row;
  const std::size_t start = static_cast<std::size_t>(y) * width;
  if (raw.size() < start + width) return row;
  for (int x = 0; x < width; ++x) row.push_back(static_cast<std::uint8_t>(raw[start + x]));
  return row;
}

// The columns of a row whose brightness is not as `right` wants, with their brightness.
std::string wrongColumns(const std::vector<int>& row, const std::function<bool(int x, int luma)>& right) {
  std::string wrong;
  for (int x = 0; x < static_cast<int>(row.size()); ++x) {
    if (!right(x, row[x])) wrong += " " + std::to_string(x) + "=" + std::to_string(row[x]);
  }
  return wrong;
}

std::pair<int, int> movieSize(const std::filesystem::path& file) {
  const auto probe = testing::probeMedia(file.string());
  if (probe.is_null()) return {0, 0};
  return {probe["streams"][0].value("width", 0), probe["streams"][0].value("height", 0)};
}

class OddSizes : public testing::RecordingFixture {
 protected:
  // Records `source` at `width` by `height` for a second and a half of a still screen.
  json record(const std::filesystem::path& output, const json& source, int width, int height,
              const std::string& prefix = "") {
    DriverProcess driver(prefix, log());
    auto params = startParams("odd-1", output, source);
    params["video"]["width"] = width;
    params["video"]["height"] = height;
    params["video"]["bitrate"] = 8'000'000;
    params["cursor"] = {{"show_cursor", false}};
    const auto started = driver.call("start_capture", params);
    if (!started["ok"]) return started;
    if (testing::awaitRecorded(driver, 1.5) == 0) return json{{"ok", false}, {"error", "the recording stood still"}};
    return driver.call("stop_capture");
  }
};

TEST_F(OddSizes, AnAreaOrAWindowIsCutToTheEvenSizeBelowItColumnForColumn) {
  PlainWindows windows;
  // A cyan screen with white lines one pixel wide at x = 600 and x = 1000.
  windows.add(0, 200, 0, 1100, 600, kCyan);
  for (const int x : {600, 1000}) windows.add(0, x, 0, 1, 600, kWhite);
  // A cyan window 321x241 with white lines at its columns 100 and 319 (the last one it keeps).
  const std::uint32_t window = windows.add(0, 100, 700, 321, 241, kCyan, "kovane odd window");
  for (const int x : {100, 319}) windows.add(window, x, 0, 1, 241, kWhite);
  ASSERT_TRUE(testing::waitForWindow("kovane odd window"));

  struct Case {
    const char* name;
    json source;
    int width, height;  // as asked
    int movieWidth, movieHeight;
    std::vector<int> lines;  // the movie's white columns
  };
  const Case cases[] = {
      {"area 963x539 at 241,3",
       {{"type", "area"},
        {"display_id", testing::mainDisplay()},
        {"rect", {{"x", 241}, {"y", 3}, {"width", 963}, {"height", 539}}}},
       963,
       539,
       962,
       538,
       {359, 759}},
      {"window 321x241", {{"type", "window"}, {"window_id", window}}, 321, 241, 320, 240, {100, 319}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto output = dir / (std::string(c.name) + ".mp4");
    const auto stopped = record(output, c.source, c.width, c.height);
    ASSERT_TRUE(stopped["ok"]) << stopped;
    EXPECT_EQ(stopped["result"]["width"], c.movieWidth);
    EXPECT_EQ(stopped["result"]["height"], c.movieHeight);
    ASSERT_EQ(movieSize(output), std::make_pair(c.movieWidth, c.movieHeight));
    for (const int y : {1, c.movieHeight / 2, c.movieHeight - 1}) {
      SCOPED_TRACE("row " + std::to_string(y));
      const auto row = lumaRow(output, 1.0, y, c.movieWidth);
      ASSERT_EQ(row.size(), static_cast<std::size_t>(c.movieWidth));
      // White is 255, cyan about 200, black 0.
      EXPECT_EQ(wrongColumns(row,
                             [&](int x, int luma) {
                               const bool line = std::find(c.lines.begin(), c.lines.end(), x) != c.lines.end();
                               return line ? luma > 235 : luma > 160 && luma < 225;
                             }),
                "");
    }
  }
}

TEST_F(OddSizes, ACameraOfAnOddSizeFillsTheEvenMovieToItsLastColumn) {
  const json camera = {{"type", "camera"}};
  const auto output = dir / "camera.mp4";
  const auto stopped = record(output, camera, 641, 361, "export KOVANE_FAKE_CAMERA='solid:#ffffff,size=641x361'");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  ASSERT_EQ(movieSize(output), std::make_pair(640, 360));
  for (const int y : {0, 180, 359}) {
    const auto row = lumaRow(output, 1.0, y, 640);
    ASSERT_EQ(row.size(), 640u);
    EXPECT_EQ(wrongColumns(row, [](int, int luma) { return luma > 235; }), "") << "row " << y;
  }
}

}  // namespace
}  // namespace kovane::native
