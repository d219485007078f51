/*
 * Tests how cuts and speed changes move source time onto the output, and when moving the camera or
 * using captions and blur is refused. The first test fixes the pieces of the time map. The second
 * passes such a map to the caption mapping, so its expected cues depend on that layout. The last
 * two cover checks that return either success or an error with a code and an exact message: one
 * looks for real files in a temporary tree, the other reads the settings of a test core.
 */
#include <gtest/gtest.h>

#include "host/core/temp_tree.h"
#include "host/core/test_core.h"
#include "video/edit_timing.h"

namespace kovane::video {
namespace {

using Pieces = std::vector<TimeMapPiece>;

TEST(EditTiming, MapsSourceTimeOntoTheOutput) {
  struct Case {
    const char* name;
    std::vector<TimeRange> cuts;
    std::vector<SpeedRegion> regions;
    double speed;
    // A piece is source start, source end, output start and rate. With a cut from 2 to 3, source 3
    // to 10 begins at output 2, hence {3, 10, 2, 1}.
    Pieces map;
    // Held apart from the map because the two can differ. The overlapping regions save 3 and 2
    // seconds, so the length is 10 - 5 = 5, while the last piece ends at 4.5 + 2 = 6.5.
    double duration;
  };
  const Case cases[] = {
      {"nothing", {}, {}, 1, {{0, 10, 0, 1}}, 10},
      {"one cut", {{2, 3}}, {}, 1, {{0, 2, 0, 1}, {3, 10, 2, 1}}, 9},
      {"overlapping cuts in any order", {{3, 5}, {2, 4}}, {}, 1, {{0, 2, 0, 1}, {5, 10, 2, 1}}, 7},
      {"a cut over the whole window", {{-1, 11}}, {}, 1, {}, 0},
      {"cuts outside the window", {{-5, -1}, {12, 20}}, {}, 1, {{0, 10, 0, 1}}, 10},
      {"a sliver between cuts is counted but not mapped", {{0, 5}, {5.0004, 10}}, {}, 1, {}, 0.0004},
      {"overall speed", {}, {}, 2, {{0, 10, 0, 2}}, 5},
      {"speed 0 counts as 1", {}, {}, 0, {{0, 10, 0, 1}}, 10},
      {"a speed region", {}, {{4, 6, 2}}, 1, {{0, 4, 0, 1}, {4, 6, 4, 2}, {6, 10, 5, 1}}, 9},
      {"a speed region times the overall speed",
       {},
       {{4, 6, 2}},
       2,
       {{0, 4, 0, 2}, {4, 6, 2, 4}, {6, 10, 2.5, 2}},
       4.5},
      {"regions of speed 0 or no length are ignored", {}, {{4, 6, 0}, {7, 7, 2}, {8, 7, 2}}, 1, {{0, 10, 0, 1}}, 10},
      {"a region across a cut",
       {{5, 6}},
       {{4, 8, 2}},
       1,
       {{0, 4, 0, 1}, {4, 5, 4, 2}, {6, 8, 4.5, 2}, {8, 10, 5.5, 1}},
       7.5},
      // The map keeps the earlier region's rate where regions overlap; the length counts both.
      {"overlapping regions",
       {},
       {{4, 8, 4}, {2, 6, 2}},
       1,
       {{0, 2, 0, 1}, {2, 6, 2, 2}, {6, 8, 4, 4}, {8, 10, 4.5, 1}},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output_time_map(c.cuts, c.regions, 0, 10, c.speed), c.map);
    VideoEdits edits;
    edits.cuts = c.cuts;
    edits.speed_regions = c.regions;
    edits.speed = c.speed;
    // The sliver needs the tolerance, since 5.0004 - 5 isn't exactly 0.0004 in binary. The pieces
    // above are compared exactly.
    EXPECT_NEAR(exported_duration(edits, 0, 10), c.duration, 1e-12);
  }
}

TEST(EditTiming, PlacesCaptionsOnTheOutputTimeline) {
  // After the cut the output runs one second behind the source, so a caption from 1.5 to 3.5 ends
  // at 2 + (3.5 - 3) = 2.5 and stays one cue.
  const auto map = output_time_map({{2, 3}}, {}, 0, 10, 1);
  struct Case {
    const char* name;
    CaptionSegment segment;
    // Added to both ends after mapping: 1.5 to 2.5 becomes 31.5 to 32.5.
    double offset;
    std::vector<CaptionSegment> cues;
  };
  const Case cases[] = {
      {"straddles the cut", {1.5, 3.5, "Hello"}, 0, {{1.5, 2.5, "Hello"}}},
      {"inside the cut", {2.2, 2.8, "Gone"}, 0, {}},
      {"only spaces", {1, 1.5, " \n "}, 0, {}},
      {"spaces around it removed, inside kept", {0, 1, " \tTwo  words\n"}, 0, {{0, 1, "Two  words"}}},
      {"after the window", {11, 12, "Late"}, 0, {}},
      {"with an offset", {1.5, 3.5, "Hello"}, 30, {{31.5, 32.5, "Hello"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_captions_to_output({c.segment}, map, c.offset), c.cues);
  }
  // Cues keep the order of the segments: nothing is sorted or merged.
  const std::vector<CaptionSegment> unordered{{5, 6, "b"}, {0, 1, "a"}};
  EXPECT_EQ(map_captions_to_output(unordered, map, 0), (std::vector<CaptionSegment>{{4, 5, "b"}, {0, 1, "a"}}));
  // A cut over the whole window leaves an empty map, so no caption has a place to land.
  EXPECT_TRUE(map_captions_to_output(unordered, output_time_map({{-1, 11}}, {}, 0, 10, 1), 0).empty());
}

TEST(EditTiming, AMovedCameraNeedsBothFilesOfItsTrack) {
  testing::TempTree tree;
  database::CameraTrack track;
  track.screen_path = tree.write("screen.mp4").string();
  track.camera_path = tree.write("camera.mp4").string();
  track.hidden = {{1, 2}};

  // Without a move, a recording that has no track is a success holding an empty optional, not an
  // error.
  auto none = check_camera_move(false, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  auto present = check_camera_move(true, track);
  ASSERT_TRUE(present);
  EXPECT_EQ(*present, track);
  EXPECT_EQ(clone_camera_track(track), track);

  auto without = check_camera_move(true, std::nullopt);
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().code, AppErrorCode::InvalidRequest);
  EXPECT_EQ(without.error().message, "This recording's camera isn't a separate track, so it can't be moved.");

  // Losing one of the two files is enough for a refusal, and the code differs from that of a
  // recording without a track.
  std::filesystem::remove(track.camera_path);
  auto missing = check_camera_move(true, track);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, AppErrorCode::NotFound);
  EXPECT_EQ(missing.error().message,
            "This recording's camera track files are missing, so the camera can't be moved. Reset the camera to "
            "export the recording as captured.");
  // The camera file is still gone here, but the files only matter when the camera is moved.
  EXPECT_TRUE(check_camera_move(false, track));
}

TEST(EditTiming, CaptionsAndBlurNeedTheirOnDeviceSettings) {
  const std::string captions_off =
      "Captions are off. Turn on Captions in Settings \u203a Privacy \u203a On-device features \u2014 they run on "
      "this computer only.";
  const std::string blur_off =
      "Background blur is off. Turn it on in Settings \u203a Privacy \u203a On-device features \u2014 it runs on "
      "this computer only.";
  VideoEdits plain;
  VideoEdits captioned;
  captioned.captions = CaptionTrack{};  // present, even without segments
  VideoEdits blurred;
  blurred.camera = CameraEdits{};
  blurred.camera->background_blur = BackgroundBlur{0.5};
  VideoEdits both = captioned;
  both.camera = blurred.camera;
  struct Case {
    const char* name;
    const VideoEdits& edits;
    // A subtitle file needs the captions setting even when the edits carry no caption track.
    bool srt;
    bool captions_on;
    bool blur_on;
    // Empty when the check should pass.
    std::string message;
  };
  const Case cases[] = {
      {"nothing asked", plain, false, false, false, ""},
      {"a subtitle file", plain, true, false, true, captions_off},
      {"a caption track", captioned, false, false, true, captions_off},
      {"captions allowed", captioned, true, true, false, ""},
      {"a blur", blurred, false, false, false, blur_off},
      {"captions are checked first", both, false, false, false, captions_off},
      {"both allowed", both, false, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new core for each case keeps one case's settings from reaching the next.
    testing::TestCore t;
    t.edit_settings([&](settings::Settings& s) {
      s.on_device.captions = c.captions_on;
      s.on_device.background_blur = c.blur_on;
    });
    auto checked = check_ondevice_features(*t.core, c.edits, c.srt, false);
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << checked.error().message;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().code, AppErrorCode::InvalidState);
      EXPECT_EQ(checked.error().message, c.message);
    }
  }
}

}  // namespace
}  // namespace kovane::video
