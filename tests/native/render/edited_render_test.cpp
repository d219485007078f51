/*
 * Renders small generated clips with edits applied and judges the result by its pixels, sound
 * levels, sizes and frame counts. Most tests patch a base edit document, compose it with a
 * recording, then pull frames at chosen times or the sound layers. The fixture's scratch directory
 * holds the clips and the side files, so it has to exist before a path is asked for. A few tests
 * at the end of a chain call the text and cursor renderers directly, without a recording.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "camera/PersonSegmenter.h"
#include "native/picture_formats.h"
#include "native/render/render_support.h"
#include "platform/draw/CursorRenderer.h"
#include "platform/draw/TextRenderers.h"
#include "platform/ffmpeg/VideoDecoding.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using testing::baseEdits;
using testing::composeOrFail;
using testing::framesAt;
using testing::json;
using testing::pixelAt;
using testing::Rgb;

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

// Clips made with the ffmpeg tool when a test first asks for them (every test runs in a process
// of its own, so each makes only what it uses); small, since sizes do not matter here.
class EditedRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new testing::ScratchDir(); }
  static void TearDownTestSuite() { delete dir_; }
  // Returns the clip's full path and makes the file on first use; later calls find it on disk and
  // start no ffmpeg. A name that is neither on disk nor in the table throws from at().
  static std::string path(const std::string& name) {
    const std::string x264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
    // Each entry holds the arguments before the output file and ends in a space, because the file
    // name is appended directly. Plain colours serve tests that look for something drawn on top;
    // testsrc2 serves those that need detail or movement.
    static const std::map<std::string, std::string> kMakers = {
        {"tone20.mp4",
         "-f lavfi -i testsrc2=size=320x180:rate=30 -f lavfi -i sine=frequency=1000:sample_rate=48000 "
         "-t 20" +
             x264 + "-c:a aac -shortest "},
        {"white.mp4", "-f lavfi -i color=white:size=320x180:rate=30 -t 4" + x264},
        {"pattern.mp4", "-f lavfi -i testsrc2=size=320x180:rate=30 -t 4" + x264},
        // Tagged BT.709 limited range: the renderer's own output format.
        {"tagged.mp4",
         "-f lavfi -i testsrc2=size=320x180:rate=30 -t 4 -vf scale=out_color_matrix=bt709:out_range=tv "
         "-colorspace bt709 -color_primaries bt709 -color_trc bt709" +
             x264},
        {"full.mp4",
         "-f lavfi -i testsrc2=size=320x180:rate=30 -t 4 -colorspace bt709 -c:v libx264 -preset ultrafast "
         "-pix_fmt yuvj420p "},
        {"odd.mp4", "-f lavfi -i testsrc2=size=319x180:rate=30 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv444p "},
        // Sound only from 5 s to 10 s of 12 s.
        {"speech.mp4",
         "-f lavfi -i color=gray:size=320x180:rate=30 -f lavfi -i sine=frequency=1000:sample_rate=48000 "
         "-filter_complex \"[1]atrim=0:5,volume=0[a];[1]atrim=0:5,asetpts=PTS-STARTPTS[b];[1]atrim=0:2,volume=0[c];"
         "[a][b][c]concat=n=3:v=0:a=1[s]\" -map 0 -map \"[s]\" -t 12" +
             x264 + "-c:a aac "},
        {"music.m4a", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 12 -c:a aac "},
        {"loop.m4a", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a aac "},
        {"camera.mp4", "-f lavfi -i color=red:size=160x120:rate=30 -t 3.5" + x264},
        {"busy-camera.mp4", "-f lavfi -i testsrc2=size=320x240:rate=30 -t 2" + x264},
        {"tall.png", "-f lavfi -i color=blue:size=90x160 -frames:v 1 "},
    };
    const auto file = *dir_ / name;
    // A failure is only recorded here, as a fatal assertion cannot be used in a function that
    // returns a value.
    if (!fs::exists(file)) {
      EXPECT_TRUE(testing::runFfmpeg(kMakers.at(name) + file.string()));
    }
    return file.string();
  }
  static testing::ScratchDir* dir_;
};
testing::ScratchDir* EditedRender::dir_ = nullptr;

TEST_F(EditedRender, DurationsFollowCutsAndSpeed) {
  struct Case {
    const char* name;
    json patch;
    double seconds;
    std::size_t frames;
    double toneAt;  // an output time inside sped-up sound
  };
  // Cutting 2 s of 20 s leaves 18 s, and speed 2 makes that 9 s, or 270 frames at 30 a second. In
  // the second case source 10 to 12 s follows the cut as 8 to 10 s and shrinks to 8 to 9 s, giving
  // 17 s; 8.5 s is the middle of the sped-up part.
  const Case cases[] = {
      {"cut 4-6 at speed 2", {{"cuts", {{{"start", 4}, {"end", 6}}}}, {"speed", 2}}, 9.0, 270, 8.95},
      {"cut 4-6, region 10-12 at 2",
       {{"cuts", {{{"start", 4}, {"end", 6}}}}, {"speed_regions", {{{"start", 10}, {"end", 12}, {"speed", 2}}}}},
       17.0,
       510,
       8.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json edits = baseEdits();
    edits.update(c.patch);
    auto composed = composeOrFail(path("tone20.mp4"), edits);
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->durationSeconds(), c.seconds);
    EXPECT_EQ(render::FrameClock({}, composed->frameRate(), composed->durationTicks()).count(), c.frames);
    // An empty list of times asks for every frame, so the count is checked on frames really
    // rendered as well as on the clock.
    EXPECT_EQ(framesAt(*composed, {}).size(), c.frames);
    // Sound and picture end together: the sound lasts exactly the composition, tone to the end.
    auto sound = testing::pullSound(composed->openSound());
    ASSERT_EQ(sound.size(), 1u);
    // Each sample time holds two values, one per channel, hence the factor 2.
    EXPECT_EQ(sound[0].size(), static_cast<std::size_t>(c.seconds * render::kSampleRate) * 2);
    EXPECT_GT(testing::levelDb(sound[0], c.toneAt - 0.05, c.toneAt + 0.05), -25);
    // The last 50 ms must still carry the tone; silence used to fill up the length would show
    // here.
    EXPECT_GT(testing::levelDb(sound[0], c.seconds - 0.05, c.seconds), -25);
  }
}

TEST_F(EditedRender, FrameLookPlacesThePictureOnItsCanvas) {
  json red = baseEdits();
  // The padding is a share of the shorter side, 14 px here, so (10, 10) is background and (14, 14)
  // is the first pixel of the video. A rounded corner would leave that pixel red.
  red["frame"] = {
      {"background", {{"kind", "solid"}, {"color", "#ff0000"}}}, {"padding", 0.08}, {"radius", 0}, {"shadow", 0}};
  auto framed = composeOrFail(path("white.mp4"), red);
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->renderWidth(), 348);  // 320 + 2 × round(180 × 0.08)
  EXPECT_EQ(framed->renderHeight(), 208);
  auto frame = framesAt(*framed, {0.5});
  ASSERT_EQ(frame.size(), 1u);
  const auto view = frame[0].picture->view();
  EXPECT_TRUE(testing::near(pixelAt(view, 10, 10), {255, 0, 0}));
  EXPECT_TRUE(testing::near(pixelAt(view, 174, 104), kWhite));
  EXPECT_TRUE(testing::near(pixelAt(view, 14, 14), kWhite));  // square corners

  // A tall picture fitted on a wide canvas leaves bars of the background's colour beside it.
  json pictured = baseEdits();
  // The 90 x 160 picture is scaled to the canvas height of 208 and becomes 117 wide, about x 115
  // to 232. At x 4 the bar shows, and at (174, 4) the picture shows in the padding above the
  // video.
  pictured["frame"] = {
      {"background", {{"kind", "image"}, {"path", path("tall.png")}, {"fit", "fit"}, {"color", "#00ff00"}}},
      {"padding", 0.08},
      {"radius", 0},
      {"shadow", 0}};
  const auto fitted = framesAt(*composeOrFail(path("white.mp4"), pictured), {0.5});
  EXPECT_TRUE(testing::near(pixelAt(fitted[0].picture->view(), 4, 104), {0, 255, 0}));
  EXPECT_TRUE(testing::near(pixelAt(fitted[0].picture->view(), 174, 4), {0, 0, 255}));

  // An aspect of 1 enlarges the canvas instead of trimming it: the width stays 348 and the height
  // grows to match.
  red["frame"]["aspect"] = 1;
  auto square = composeOrFail(path("white.mp4"), red);
  EXPECT_EQ(square->renderWidth(), 348);
  EXPECT_EQ(square->renderHeight(), 348);

  json crop = baseEdits();
  // The crop covers the whole frame, yet 319 becomes 318: the 4:2:0 output has one colour sample
  // for two pixels, so the width is brought down to an even number.
  crop["crop"] = {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}};
  auto odd = composeOrFail(path("odd.mp4"), crop);
  EXPECT_EQ(odd->renderWidth(), 318);
  EXPECT_EQ(framesAt(*odd, {0.1}).size(), 1u);
}

TEST_F(EditedRender, ABackgroundPictureInEveryImportedFormatIsDrawn) {
  for (const auto& format : testing::pictureFormats()) {
    SCOPED_TRACE(format.name);
    // The format's name is part of the file name, so formats that share an extension do not
    // overwrite each other.
    const fs::path picture = *dir_ / (std::string("background-") + format.name + "." + format.extension);
    ASSERT_TRUE(testing::writeQuarters(format, picture));
    json edits = baseEdits();
    edits["frame"] = {{"background", {{"kind", "image"}, {"path", picture.string()}, {"fit", "fill"}}},
                      {"padding", 0.08},
                      {"radius", 0},
                      {"shadow", 0}};
    auto framed = composeOrFail(path("white.mp4"), edits);
    ASSERT_TRUE(framed);
    const auto frames = framesAt(*framed, {0.5});
    ASSERT_EQ(frames.size(), 1u);
    // The 348 x 208 canvas is covered by the picture, its quarters in their corners around the video.
    const auto view = frames[0].picture->view();
    // The points lie 5 px in from the canvas edges, within the 14 px padding, where the video
    // cannot cover the picture. Their order has to match that of kQuarters. The wide tolerance of
    // 40 leaves room for formats that do not keep colours exactly.
    const std::pair<int, int> corners[] = {{5, 5}, {342, 5}, {5, 202}, {342, 202}};
    for (std::size_t q = 0; q < 4; ++q) {
      const Rgb read = pixelAt(view, corners[q].first, corners[q].second);
      const testing::Colour want = testing::kQuarters[q];
      EXPECT_TRUE(testing::near(read, {want.red, want.green, want.blue}, 40))
          << "quarter " << q << ": " << read.r << " " << read.g << " " << read.b;
    }
  }
}

TEST_F(EditedRender, HidingMarksCoverTheirTimeAndOnlyTheirArea) {
  json redact = baseEdits();
  // On the 320 x 180 frame the mark covers x 80 to 240 and y 45 to 135. The centre is therefore
  // inside, and (40, 20) has to stay white at every time tried.
  redact["regions"] = {{{"kind", "redact"},
                        {"start", 1},
                        {"end", 3},
                        {"rect", {{"x", 0.25}, {"y", 0.25}, {"width", 0.5}, {"height", 0.5}}}}};
  auto redacted = composeOrFail(path("white.mp4"), redact);
  ASSERT_TRUE(redacted);
  struct Case {
    double t;
    Rgb centre;
  };
  // Widened by a frame on both sides: from 0.9667 s to 3.0333 s.
  const Case cases[] = {{0.95, kWhite}, {0.97, kBlack}, {2.0, kBlack}, {3.0, kBlack}, {3.5, kWhite}};
  std::vector<double> times;
  for (const auto& c : cases) times.push_back(c.t);
  const auto frames = framesAt(*redacted, times);
  // The frames come back in the order of the times, so frame i belongs to case i; the size is
  // asserted before that pairing is used.
  ASSERT_EQ(frames.size(), std::size(cases));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(cases[i].t);
    EXPECT_TRUE(testing::near(pixelAt(frames[i].picture->view(), 160, 90), cases[i].centre));
    EXPECT_TRUE(testing::near(pixelAt(frames[i].picture->view(), 40, 20), kWhite));
  }

  // Blur and pixelate change their area only, and the frame's edge brings no dark fringe.
  const auto plain = framesAt(*composeOrFail(path("pattern.mp4"), baseEdits()), {1.0});
  for (const char* kind : {"blur", "pixelate"}) {
    SCOPED_TRACE(kind);
    json filter = baseEdits();
    // The area runs to 1.1 of the width, past the right edge. What is left of it in the frame is x
    // 160 to 320 and y 0 to 90.
    filter["regions"] = {{{"kind", kind},
                          {"start", 0},
                          {"end", 4},
                          {"rect", {{"x", 0.5}, {"y", 0.0}, {"width", 0.6}, {"height", 0.5}}}}};
    const auto filtered = framesAt(*composeOrFail(path("pattern.mp4"), filter), {1.0});
    ASSERT_EQ(filtered.size(), 1u);
    const auto a = plain[0].picture->view();
    const auto b = filtered[0].picture->view();
    int changedInside = 0;
    for (int y = 0; y < 180; y += 3) {
      for (int x = 0; x < 320; x += 3) {
        const bool inside = x >= 160 && y < 90;
        const bool same = a.planes[0][y * a.strides[0] + x] == b.planes[0][y * b.strides[0] + x];
        // Brightness is compared exactly only left of x 156 and outside rows 86 to 93. That leaves
        // a margin around the area's borders, and the quarter below the area is not compared.
        if (!inside && x < 156 && !(y >= 86 && y < 94)) {
          EXPECT_TRUE(same) << x << "," << y;
        }
        if (inside && !same) ++changedInside;
      }
    }
    // About 1,600 sampled points lie inside, so this asks for a visible change without demanding
    // that flat parts of the pattern differ.
    EXPECT_GT(changedInside, 100);
    const auto white = framesAt(*composeOrFail(path("white.mp4"), filter), {1.0});
    // The last column is where black mixed in from beyond the frame would show first, hence the
    // tight tolerance of 4.
    for (int y = 0; y < 90; y += 5) EXPECT_TRUE(testing::near(pixelAt(white[0].picture->view(), 319, y), kWhite, 4));
  }
}

TEST_F(EditedRender, OverlaysLandWhereTheyBelong) {
  const auto keys = *dir_ / "keystrokes.jsonl";
  std::ofstream(keys) << "{\"t\":1,\"id\":1,\"k\":\"Ctrl C\"}\n";
  json labels = baseEdits();
  labels["keystrokes"] = {{"track_path", keys.string()}};
  // The single key press at 1 s is on screen at 1.5 s and gone by 3 s. The probe lies 16 px above
  // the bottom edge, within the plate, and left of the centre.
  const auto keyed = framesAt(*composeOrFail(path("white.mp4"), labels), {1.5, 3.0});
  ASSERT_EQ(keyed.size(), 2u);
  // An 18 px plate 39 px high, its bottom edge 12.6 px above the frame's.
  EXPECT_FALSE(testing::near(pixelAt(keyed[0].picture->view(), 160 - 20, 180 - 16), kWhite));
  EXPECT_TRUE(testing::near(pixelAt(keyed[1].picture->view(), 160 - 20, 180 - 16), kWhite));

  json titled = baseEdits();
  titled["titles"] = {{{"text", "Hello"}, {"start", 0}, {"end", 4}, {"position", "bottom"}, {"size", "medium"}}};
  const auto title = framesAt(*composeOrFail(path("white.mp4"), titled), {1.0});
  // Walks down the middle column and keeps the last row that is not white, which is the bottom of
  // the title's box. It stays -1 when no title was drawn, and the comparison then fails.
  int lowest = -1;
  for (int y = 0; y < 180; ++y) {
    if (!testing::near(pixelAt(title[0].picture->view(), 160, y), kWhite)) lowest = y;
  }
  EXPECT_NEAR(lowest, 180 - 14.4 - 1, 1.0);  // the box's bottom edge at 0.08 of the height

  json zoomed = baseEdits();
  // Half the width and height fill the frame, so everything is doubled from the top left corner:
  // output (200, 60) shows source (100, 30). The time of 2 s is well away from the eased start and
  // end, and the tolerance of 30 allows for the scaling.
  zoomed["zooms"] = {{{"start", 0},
                      {"end", 4},
                      {"rect", {{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 0.5}}},
                      {"easing", "linear"}}};
  const auto zoom = framesAt(*composeOrFail(path("pattern.mp4"), zoomed), {2.0});
  const auto plain = framesAt(*composeOrFail(path("pattern.mp4"), baseEdits()), {2.0});
  EXPECT_TRUE(testing::near(pixelAt(zoom[0].picture->view(), 200, 60), pixelAt(plain[0].picture->view(), 100, 30), 30));

  const auto cursor = *dir_ / "cursor.jsonl";
  {
    // The stream lives in its own block so that it is closed, and its lines are on disk, before
    // the render reads the track.
    std::ofstream out(cursor);
    for (int i = 0; i < 120; ++i) out << "{\"t\":" << i / 30.0 << ",\"x\":0.5,\"y\":0.5,\"c\":\"arrow\"}\n";
  }
  for (const char* look : {"system", "outline", "dot"}) {
    SCOPED_TRACE(look);
    json drawn = baseEdits();
    drawn["cursor"] = {{"draw", true}, {"smoothing", 0}, {"look", look}, {"size", 2}};
    render::ComposeRequest request;
    request.cursorTrackPath = cursor.string();
    const auto frames = framesAt(*composeOrFail(path("white.mp4"), drawn, request), {1.0});
    // Counts pixels that are not white in a 22 x 22 window around and below the centre, where the
    // pointer rests. The count only proves that each look draws something there, not its shape.
    int marked = 0;
    for (int y = 88; y < 110; ++y) {
      for (int x = 150; x < 172; ++x) marked += testing::near(pixelAt(frames[0].picture->view(), x, y), kWhite) ? 0 : 1;
    }
    EXPECT_GT(marked, 10);
  }
}

TEST_F(EditedRender, TheCameraOfATrackPairFollowsItsLayouts) {
  json edits = baseEdits();
  // The circle is 0.3 × 180 = 54 px across, in the middle of the frame. The camera clip is one
  // plain red, so mirroring and blurring cannot change the colour read at its centre.
  edits["camera"] = {{"placement", {{"x", 0.5}, {"y", 0.5}, {"size", 0.3}}},
                     {"shape", "circle"},
                     {"border", true},
                     {"shadow", 0.5},
                     {"mirror", true},
                     {"layouts", {{{"start", 2}, {"end", 4}, {"kind", "screen_only"}}}},
                     {"background_blur", {{"strength", 0.5}, {"quality", "balanced"}}}};
  render::ComposeRequest pair;
  // The recording passed beside this pair is the test pattern, while the screen file is white, so
  // a pixel tells which of the two was used as the screen.
  pair.cameraTrack = ExportCameraTrack{path("white.mp4"), path("camera.mp4")};
  auto composed = composeOrFail(path("pattern.mp4"), edits, pair);
  ASSERT_TRUE(composed);
  // The overlay at 1 s; at 3 s the change to the screen alone has eased out.
  const auto frames = framesAt(*composed, {1.0, 3.0});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(testing::near(pixelAt(frames[0].picture->view(), 160, 90), {255, 0, 0}, 20));
  EXPECT_TRUE(testing::near(pixelAt(frames[0].picture->view(), 20, 20), kWhite));  // the screen file, not the recording
  EXPECT_TRUE(testing::near(pixelAt(frames[1].picture->view(), 160, 90), kWhite));
  // Without the segmentation model the camera stays sharp and the export says so.
  EXPECT_EQ(composed->warnings().size(), sharedPersonSegmenter() ? 0u : 1u);
}

TEST_F(EditedRender, ACameraWithoutAPersonIsBlurredWhole) {
  if (!sharedPersonSegmenter()) GTEST_SKIP() << "the segmentation model was not built";
  // How sharply neighbouring pixels differ inside the camera at 1 s (squares, so that an edge
  // spread over several pixels counts less than a hard one).
  const auto detail = [&](std::optional<double> strength) {
    json edits = baseEdits();
    edits["camera"] = {{"placement", {{"x", 0.5}, {"y", 0.5}, {"size", 0.5}}},
                       {"shape", "square"},
                       {"border", false},
                       {"shadow", 0},
                       {"mirror", false}};
    if (strength) edits["camera"]["background_blur"] = {{"strength", *strength}};
    render::ComposeRequest pair;
    pair.cameraTrack = ExportCameraTrack{path("white.mp4"), path("busy-camera.mp4")};
    const auto frames = framesAt(*composeOrFail(path("pattern.mp4"), edits, pair), {1.0});
    long sum = 0;
    for (int y = 60; y < 120; ++y) {
      for (int x = 125; x < 195; ++x) {
        const auto a = pixelAt(frames[0].picture->view(), x, y);
        const auto b = pixelAt(frames[0].picture->view(), x + 1, y);
        sum += (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
      }
    }
    return sum;
  };
  const long sharp = detail(std::nullopt);
  // Makes sure the clip has enough detail to lose; on a flat picture the comparison below would
  // mean little.
  EXPECT_GT(sharp, 100000);
  EXPECT_LT(detail(1.0), sharp / 2);
  EXPECT_EQ(detail(0.0), sharp) << "strength 0 leaves the camera as it is";
}

TEST_F(EditedRender, ValuesOutOfRangeAreClampedNotAFailedFrame) {
  const auto cursor = *dir_ / "far.jsonl";
  // The first sample lies far outside the frame and the second has an oversized cursor. The frames
  // rendered at 0.5 s and 2.5 s are nearest to one each.
  std::ofstream(cursor) << "{\"t\":0,\"x\":1e300,\"y\":-1e300}\n{\"t\":2,\"x\":0.5,\"y\":0.5,\"s\":0.4}\n";
  struct Case {
    const char* name;
    json patch;
    int width, height;
  };
  // Each case gives the output size after clamping. The crop falls back to the full 320 x 180,
  // while the huge aspect ends at 4096 x 2, so neither side grows without end nor reaches zero.
  const Case cases[] = {
      {"a crop wider than the frame", {{"crop", {{"x", -1}, {"y", 3}, {"width", 5}, {"height", 1e300}}}}, 320, 180},
      {"a zoom far outside",
       {{"zooms",
         {{{"start", 0},
           {"end", 4},
           {"rect", {{"x", -5}, {"y", 7}, {"width", 1e300}, {"height", 1e-300}}},
           {"easing", "linear"}}}}},
       320,
       180},
      {"marks far outside and huge text",
       {{"regions",
         {{{"kind", "arrow"},
           {"start", 0},
           {"end", 4},
           {"rect", {{"x", 1e300}, {"y", -1e300}, {"width", -1e300}, {"height", 1e300}}}},
          {{"kind", "text"},
           {"start", 0},
           {"end", 4},
           {"text", "big"},
           {"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1e5}}}},
          {{"kind", "pixelate"},
           {"start", 0},
           {"end", 4},
           {"rect", {{"x", 0}, {"y", 0}, {"width", 1e300}, {"height", 1e300}}}}}}},
       320,
       180},
      {"a frame look with huge values",
       {{"frame",
         {{"background", {{"kind", "gradient"}, {"from", "#000000"}, {"to", "#ffffff"}, {"angle", 1e300}}},
          {"padding", 1e300},
          {"radius", 1e300},
          {"shadow", 1e300},
          {"aspect", 1e300}}}},
       4096,
       2},
      {"a cursor far off and huge", {{"cursor", {{"draw", true}, {"smoothing", 1e300}, {"size", 1e300}}}}, 320, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json edits = baseEdits();
    edits.update(c.patch);
    render::ComposeRequest request;
    request.cursorTrackPath = cursor.string();
    auto composed = composeOrFail(path("pattern.mp4"), edits, request);
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->renderWidth(), c.width);
    EXPECT_EQ(composed->renderHeight(), c.height);
    // Both frames have to arrive: a value that broke the drawing would leave fewer than two.
    EXPECT_EQ(framesAt(*composed, {0.5, 2.5}).size(), 2u);
  }
}

TEST(TextPlacement, TitlesAndCaptionsAtTheirMargins) {
  TitleRenderer titles;
  // The margin is 0.08 of the height, 86.4 px of 1080, and is rounded to whole pixels after the
  // edge is worked out: 993.6 becomes 994.
  auto bottom = titles.image({"Intro", 0, 1, ExportTitlePosition::bottom, ExportTitleSize::medium}, 1920, 1080);
  ASSERT_TRUE(bottom.sprite);
  EXPECT_EQ(bottom.y + bottom.sprite->height, 994);  // bottom edge at 86.4 px up
  auto top = titles.image({"Intro", 0, 1, ExportTitlePosition::top, ExportTitleSize::medium}, 1920, 1080);
  EXPECT_EQ(top.y, 86);                  // top edge at 993.6 px up
  // The same sprite object is expected: text and size decide the image, and the position only
  // moves it.
  EXPECT_EQ(top.sprite, bottom.sprite);  // one cache entry for both places
  EXPECT_EQ(titles.cached(), 1u);
  // A long title is laid out once, not once a frame: the cache is looked up first.
  const ExportTitle longTitle{std::string(2000, 'w'), 0, 1, ExportTitlePosition::center, ExportTitleSize::large};
  for (int frame = 0; frame < 30; ++frame) titles.image(longTitle, 1920, 1080);
  // Two layouts in all: one for the short title in both places and one for the long title over
  // thirty frames.
  EXPECT_EQ(titles.layouts(), 2u);

  CaptionRenderer captions;
  auto caption = captions.image("Hello", ExportCaptionStyle{}, 1920, 1080);
  ASSERT_TRUE(caption.sprite);
  // The default style puts the caption at the bottom. Its distance of 65 px from the edge is the
  // same one used at the top below.
  EXPECT_EQ(caption.y + caption.sprite->height, 1080 - 65);
  ExportCaptionStyle atTop;
  atTop.position = ExportCaptionPosition::top;
  EXPECT_EQ(captions.image("Hello", atTop, 1920, 1080).y, 65);
}

TEST_F(EditedRender, SoundFadesDipsAndDucksTheMusic) {
  json fades = baseEdits();
  // The cut joins source 4 s and 6 s at output 4 s, which is where the dip from the cut fade has
  // to lie.
  fades["cuts"] = {{{"start", 4}, {"end", 6}}};
  fades["fades"] = {{"fade_in", 1}, {"cut_fade", 0.2}};
  auto faded = composeOrFail(path("tone20.mp4"), fades);
  auto sound = testing::pullSound(faded->openSound());
  ASSERT_EQ(sound.size(), 1u);
  // The first tenth of the one-second fade-in has to be at least 15 dB quieter than the steady
  // tone.
  EXPECT_LT(testing::levelDb(sound[0], 0, 0.1), testing::levelDb(sound[0], 2, 3) - 15);
  EXPECT_LT(testing::levelDb(sound[0], 3.995, 4.005), -50);  // silent at the join
  // Away from the join the level must be unchanged, which shows that the fade stays near the cut.
  EXPECT_NEAR(testing::levelDb(sound[0], 3.0, 3.5), testing::levelDb(sound[0], 2, 2.5), 0.5);

  json ducked = baseEdits();
  ducked["music"] = {{"path", path("music.m4a")}, {"volume", 1}, {"duck", {{"amount", 0.6}}}};
  auto withMusic = composeOrFail(path("speech.mp4"), ducked);
  auto layers = testing::pullSound(withMusic->openSound());
  ASSERT_EQ(layers.size(), 2u);  // the recording's track, then the music
  // The recording has sound from 5 to 10 s only. Both windows keep 1 s away from those times, so
  // the music's change of level is not part of either measurement.
  const double difference = testing::levelDb(layers[1], 6, 9) - testing::levelDb(layers[1], 1, 4);
  // An amount of 0.6 leaves 0.4 of the music's volume, which is about -8 dB.
  EXPECT_NEAR(difference, 20 * std::log10(0.4), 0.5);

  json looped = baseEdits();
  // An offset of 0.5 s into a one-second file leaves half a second for each copy. Copy five
  // therefore runs from 2.0 to 2.5 s, and the level is taken inside it.
  looped["music"] = {{"path", path("loop.m4a")}, {"volume", 1}, {"repeat", true}, {"offset", 0.5}};
  render::ComposeRequest trimmed;
  // The trim shortens the 20 s recording to 3 s, which is still far longer than one copy of the
  // music.
  trimmed.trimEnd = 3;
  auto loop = composeOrFail(path("tone20.mp4"), looped, trimmed);
  auto music = testing::pullSound(loop->openSound());
  ASSERT_EQ(music.size(), 2u);
  EXPECT_GT(testing::levelDb(music[1], 2.2, 2.4), -30);  // the fifth half-second copy still plays
  looped["music"]["repeat"] = false;
  auto once = testing::pullSound(composeOrFail(path("tone20.mp4"), looped, trimmed)->openSound());
  EXPECT_LT(testing::levelDb(once[1], 1.0, 2.0), -60);  // half a second of music, then nothing
}

TEST_F(EditedRender, OneWorkerOrManyRenderTheSameFrames) {
  json edits = baseEdits();
  edits["frame"] = {{"background", {{"kind", "gradient"}, {"from", "#102030"}, {"to", "#a0b0c0"}, {"angle", 30}}},
                    {"padding", 0.1},
                    {"radius", 0.1},
                    {"shadow", 0.8}};
  edits["titles"] = {{{"text", "Same"}, {"start", 0}, {"end", 4}, {"position", "top"}, {"size", "large"}}};
  edits["regions"] = {{{"kind", "blur"},
                       {"start", 0},
                       {"end", 4},
                       {"rect", {{"x", 0.1}, {"y", 0.1}, {"width", 0.3}, {"height", 0.3}}}}};
  edits["zooms"] = {{{"start", 0.5},
                     {"end", 2},
                     {"rect", {{"x", 0.2}, {"y", 0.2}, {"width", 0.5}, {"height", 0.5}}},
                     {"easing", "smooth"}}};
  auto composed = composeOrFail(path("pattern.mp4"), edits);
  std::vector<double> times;
  // Forty times from 0 to 2.6 s take in the whole zoom, its beginning and end, and frames on both
  // sides of it.
  for (int k = 0; k < 40; ++k) times.push_back(k / 15.0);
  // The last argument is the number of workers. The same composition serves both runs, so state
  // left over from the first would show up in the second.
  const auto one = framesAt(*composed, times, 1);
  const auto many = framesAt(*composed, times, 4);
  ASSERT_EQ(one.size(), times.size());
  ASSERT_EQ(many.size(), times.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    const auto a = one[i].picture->view();
    const auto b = many[i].picture->view();
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? a.height : (a.height + 1) / 2;
      // Only the picture's width is compared in each row; bytes between the width and the stride
      // are padding and may differ. The colour planes are half size, rounded up.
      const int width = p == 0 ? a.width : (a.width + 1) / 2;
      for (int y = 0; y < rows; ++y) {
        ASSERT_EQ(0, std::memcmp(a.planes[p] + y * a.strides[p], b.planes[p] + y * b.strides[p], width))
            << "frame " << i << " plane " << p << " row " << y;
      }
    }
  }
}

// Whether the 4:2:0 pictures hold the same bytes.
bool samePlanes(const render::YuvImage& a, const render::YuvImage& b) {
  // Unequal sizes are settled first, since the row comparison below uses a's size for both
  // pictures and would otherwise read outside the smaller one.
  if (a.width != b.width || a.height != b.height) return false;
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? a.height : (a.height + 1) / 2;
    const int width = p == 0 ? a.width : (a.width + 1) / 2;
    for (int y = 0; y < rows; ++y) {
      if (std::memcmp(a.planes[p] + y * a.strides[p], b.planes[p] + y * b.strides[p], width) != 0) return false;
    }
  }
  return true;
}

TEST_F(EditedRender, UntouchedFramesAreTheSourcePictureAndTimedEditsStillShow) {
  // Each edit is active for just one second, so a frame inside that second has to be composed
  // while one outside it has to be the decoded picture, byte for byte.
  json titled = baseEdits();
  titled["titles"] = {{{"text", "Hello"}, {"start", 1}, {"end", 2}, {"position", "bottom"}, {"size", "large"}}};
  json zoomed = baseEdits();
  zoomed["zooms"] = {{{"start", 0},
                      {"end", 1},
                      {"rect", {{"x", 0.2}, {"y", 0.2}, {"width", 0.5}, {"height", 0.5}}},
                      {"easing", "linear"}}};
  json captioned = baseEdits();
  captioned["captions"] = {{"segments", {{{"start", 2}, {"end", 3}, {"text", "Said here"}}}}, {"burn_in", true}};
  json blurred = baseEdits();
  blurred["regions"] = {
      {{"kind", "blur"}, {"start", 3}, {"end", 4}, {"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}}}};
  struct Case {
    const char* name;
    const char* clip;
    json edits;
    double at;
    bool asRecorded;           // the same bytes as the decoded picture
    // Left out of a case it stays true, so a case whose edit is visible at its time has to set it
    // to false.
    bool recordedLook = true;  // the same colours
  };
  const std::vector<Case> cases = {
      {"no edits", "tagged.mp4", baseEdits(), 1.0, true},
      {"during a title", "tagged.mp4", titled, 1.5, false, false},
      {"after the title", "tagged.mp4", titled, 2.5, true},
      {"during a zoom", "tagged.mp4", zoomed, 0.5, false, false},
      {"after the zoom", "tagged.mp4", zoomed, 1.5, true},
      {"during a caption", "tagged.mp4", captioned, 2.5, false, false},
      {"during a blur", "tagged.mp4", blurred, 3.5, false, false},
      {"before the blur", "tagged.mp4", blurred, 2.5, true},
      // Full range is brought to the output's limited range, not handed on.
      {"full range", "full.mp4", baseEdits(), 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frames = framesAt(*composeOrFail(path(c.clip), c.edits), {c.at});
    ASSERT_EQ(frames.size(), 1u);
    // The source is decoded separately at the same time, so the comparison does not depend on the
    // renderer's own reading of the clip.
    auto decoder = ffmpeg::VideoStreamDecoder::open(path(c.clip), 0);
    ASSERT_TRUE(decoder);
    auto source = (*decoder)->frameAt(c.at);
    ASSERT_TRUE(source);
    const auto out = frames[0].picture->view();
    EXPECT_EQ(samePlanes(out, (*source)->view()), c.asRecorded);
    if (c.recordedLook) {
      int off = 0;
      // A coarse grid with a tolerance of 8 compares colours instead of bytes. The full-range clip
      // needs this: its bytes change with the range, but its colours must not.
      for (int y = 4; y < out.height; y += 16) {
        for (int x = 4; x < out.width; x += 16) {
          off += testing::near(pixelAt(out, x, y), pixelAt((*source)->view(), x, y), 8) ? 0 : 1;
        }
      }
      EXPECT_EQ(off, 0);
    }
    // Every frame is the output's own format, whichever way it was made.
    EXPECT_EQ(out.matrix, render::YuvMatrix::bt709);
    EXPECT_FALSE(out.fullRange);
    EXPECT_FALSE(out.hasAlpha);
  }
}

// Linux lists one entry in this directory for each thread of the process.
int threadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST_F(EditedRender, CancelStopsTheRenderAndLeavesNoThread) {
  auto composed = composeOrFail(path("pattern.mp4"), baseEdits());
  // Counted after composing, so that threads the composition itself may keep are in both counts.
  const int before = threadCount();
  {
    // The source lives in this block because its destruction is part of the test: the threads are
    // counted once it is gone. Three frames are taken first, so the cancel meets a render already
    // under way.
    auto source = composed->openFrames({}, 4);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(source->next().value());
    source->cancel();
    // After a cancel the result is still a success but holds no frame, as at the end of a render;
    // an error would make value() fail.
    EXPECT_FALSE(source->next().value());
  }
  EXPECT_EQ(threadCount(), before);
}

TEST_F(EditedRender, InputsThatCannotBeReadAreLeftOutOrRefused) {
  // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the
  // test. The file's kind has to be checked before it is opened.
  const auto fifo = *dir_ / "fifo";
  ::mkfifo(fifo.c_str(), 0600);
  // The music is part of the sound: it fails the export, at once rather than waiting on a FIFO.
  json music = baseEdits();
  music["music"] = {{"path", fifo.string()}, {"volume", 1}};
  render::ComposeRequest request;
  request.recordingPath = path("white.mp4");
  request.edits = testing::editsOf(music);
  // Composed directly, because here a refusal is the expected result. It comes from composing,
  // before any frame or sound is asked for.
  auto refused = render::EditedComposition::compose(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            NativeError(ErrorCode::exportFailed, "The background music couldn't be read: not a regular file"));

  // Overlays go on without what they cannot read, and the export says what was left out.
  json overlays = baseEdits();
  // Three inputs cannot be read: the cursor track, the key track and the background picture. Each
  // accounts for one of the three warnings expected below.
  overlays["cursor"] = {{"draw", true}, {"smoothing", 0}};
  overlays["keystrokes"] = {{"track_path", fifo.string()}};
  overlays["frame"] = {{"background", {{"kind", "image"}, {"path", (*dir_ / "missing.png").string()}}},
                       {"padding", 0.1},
                       {"radius", 0},
                       {"shadow", 0}};
  render::ComposeRequest withCursor;
  withCursor.cursorTrackPath = fifo.string();
  auto composed = composeOrFail(path("white.mp4"), overlays, withCursor);
  const auto frames = framesAt(*composed, {0.5});
  ASSERT_EQ(frames.size(), 1u);
  // The padding is 18 px, so (4, 4) is background, which turns black without its picture.
  EXPECT_TRUE(testing::near(pixelAt(frames[0].picture->view(), 4, 4), kBlack));
  EXPECT_EQ(composed->warnings().size(), 3u);

  // A truncated recording ends the render early or fails it; it never hangs.
  const auto truncated = *dir_ / "truncated.mp4";
  fs::copy_file(path("pattern.mp4"), truncated, fs::copy_options::overwrite_existing);
  fs::resize_file(truncated, fs::file_size(truncated) / 2);
  render::ComposeRequest cut;
  cut.recordingPath = truncated.string();
  cut.edits = VideoEditsParams::empty();
  // Composing may already refuse the file, which is accepted. Otherwise the loop ends on an error
  // or on an empty frame, and reaching the end of the test is the proof.
  if (auto c = render::EditedComposition::compose(cut)) {
    auto source = (*c)->openFrames();
    while (true) {
      auto frame = source->next();
      if (!frame || !*frame) break;
    }
  }
}

TEST(RendererBounds, CachesAndImagesStayBounded) {
  // Every recorded shape name maps through the table: at most its 13 shapes.
  CursorRenderer cursor;
  // Ten thousand different names would leave as many images in a cache keyed by the recorded name;
  // the cache has to be keyed by the shape it maps to.
  for (int i = 0; i < 10000; ++i) cursor.systemImage("shape-" + std::to_string(i));
  cursor.systemImage("ibeam");
  EXPECT_LE(cursor.cachedShapes(), 14u);

  // A 100 kB title is drawn only as far as the frame reaches.
  TitleRenderer titles;
  std::string text;
  while (text.size() < 100000) text += "lorem ipsum dolor sit amet ";
  // Both sides of the sprite are bounded by the 640 x 360 frame, so its memory depends on the
  // frame and not on the length of the text.
  auto placed = titles.image({text, 0, 1, ExportTitlePosition::bottom, ExportTitleSize::large}, 640, 360);
  ASSERT_TRUE(placed.sprite);
  EXPECT_LE(placed.sprite->width, 640);
  EXPECT_LE(placed.sprite->height, 360);
}

}  // namespace
}  // namespace kovane::native
