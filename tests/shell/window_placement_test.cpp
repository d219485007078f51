/*
 * Checks how window placements are saved, read back and fitted to the current screens. The file
 * tests work in a scratch folder, sending placements through write_window_placements and
 * read_window_placements, or handing the reader raw text. The last test calls fit_to_screen on
 * plain values and touches no file.
 */
#include "shell/window_placement.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using testing::ScratchDir;

// The stream is a temporary, so it closes at the end of the statement and the text is flushed
// before a reader opens the file.
void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(WindowPlacementFile, KeepsEveryWindowAcrossAWriteAndARead) {
  ScratchDir dir;
  // The test does not create the config folder, so the write has to.
  const auto file = dir / "config" / "window-state.json";
  const WindowPlacements placements{{"main", {40, -20, 1440, 900, true}}, {"other", {0, 0, 980, 640, false}}};
  ASSERT_TRUE(write_window_placements(file, placements));
  EXPECT_EQ(read_window_placements(file), placements);
  // Written under a temporary name and renamed: nothing else is left in the folder, which only the
  // user may enter.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  // Masking with perms::all leaves just the read, write and execute bits, so set-id or sticky bits
  // cannot fail the comparison.
  EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST(WindowPlacementFile, ReadsNothingFromAMissingOrDamagedFileAndSkipsImpossibleEntries) {
  ScratchDir dir;
  struct Case {
    const char* name;
    const char* text;
    std::size_t kept;
  };
  const Case cases[] = {
      {"not JSON", "{\"main\": {\"x\": 1", 0},
      {"not an object", "[1, 2]", 0},
      {"a zero width", R"({"main": {"x": 0, "y": 0, "width": 0, "height": 600, "maximized": false}})", 0},
      {"a size beyond any desktop", R"({"main": {"x": 0, "y": 0, "width": 900000, "height": 600, "maximized": false}})",
       0},
      {"a fractional position", R"({"main": {"x": 0.5, "y": 0, "width": 900, "height": 600, "maximized": false}})", 0},
      {"no maximised flag", R"({"main": {"x": 0, "y": 0, "width": 900, "height": 600}})", 0},
      {"one good entry beside a bad one",
       R"({"main": {"x": 5, "y": 6, "width": 900, "height": 600, "maximized": false}, "bad": 3})", 1},
  };
  EXPECT_TRUE(read_window_placements(dir / "missing.json").empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening the file truncates it, so no row sees text left by the one before.
    write_text(dir / "state.json", c.text);
    EXPECT_EQ(read_window_placements(dir / "state.json").size(), c.kept);
  }
}

TEST(WindowPlacementFile, ReportsAFolderItCannotWriteIn) {
  ScratchDir dir;
  // A regular file in the folder's place makes the write fail whatever rights the test runs with.
  write_text(dir / "blocker", "a file where the folder should be");
  EXPECT_FALSE(write_window_placements(dir / "blocker" / "window-state.json", {{"main", {0, 0, 980, 640, false}}}));
}

TEST(WindowPlacementOnScreen, RestoresOnTheScreensThereAreNow) {
  // The screens meet at x 1920, so a window saved at x 2000 lies on the right one alone.
  const ScreenArea left{0, 0, 1920, 1050};
  const ScreenArea right{1920, 0, 1280, 1024};
  const std::vector<ScreenArea> two{left, right};
  const std::vector<ScreenArea> one{left};
  struct Case {
    const char* name;
    WindowPlacement saved;
    std::vector<ScreenArea> areas;
    std::optional<std::pair<int, int>> position;
    int width, height;
  };
  // A window that fits but hangs over an edge is moved, not shrunk: on the left screen 1200 + 1280
  // passes 1920, so x becomes 1920 - 1280 = 640, and y becomes 1050 - 820 = 230. One larger than
  // its screen is cut to the screen's size and put at its corner.
  const Case cases[] = {
      {"where it was", {100, 80, 1280, 820, false}, two, std::pair{100, 80}, 1280, 820},
      {"on the second screen", {2000, 50, 1100, 700, false}, two, std::pair{2000, 50}, 1100, 700},
      {"larger than its screen now", {1950, 0, 1800, 1200, false}, two, std::pair{1920, 0}, 1280, 1024},
      {"partly off the screen's edge", {1200, 600, 1280, 820, false}, one, std::pair{640, 230}, 1280, 820},
      // Its screen is gone: the size stays, the window manager places it.
      {"its screen gone", {2000, 50, 1100, 700, false}, one, std::nullopt, 1100, 700},
      {"never below the minimum", {10, 10, 300, 200, false}, one, std::pair{10, 10}, 980, 640},
      {"no screens known", {10, 10, 1280, 820, false}, {}, std::nullopt, 1280, 820},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto restored = fit_to_screen(c.saved, c.areas, 980, 640);
    EXPECT_EQ(restored.position, c.position);
    EXPECT_EQ(restored.width, c.width);
    EXPECT_EQ(restored.height, c.height);
  }
  // The loop does not compare the maximized flag, so this checks that it survives the fitting.
  EXPECT_TRUE(fit_to_screen({100, 80, 1280, 820, true}, two, 980, 640).maximized);
}

}  // namespace
}  // namespace kovane::shell
