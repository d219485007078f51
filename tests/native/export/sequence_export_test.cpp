// Projects leaving the native layer: recordings and stills laid end to end into one file, and a
// single picture of a project's moment.

#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export/StillPicture.h"
#include "native/claimed_pictures.h"
#include "native/export/export_support.h"
#include "native/media_probe.h"
#include "native/picture_formats.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 10 s of 320x240 at 10 frames a second with a tone, made once.
const fs::path& longClip() {
  // The directory is allocated once and kept for the whole process, so the path handed out stays
  // good for later callers. A local ScratchDir would end with the first call.
  static testing::ScratchDir* dir = new testing::ScratchDir();
  // The initialiser runs on the first call only. With -g 10 at 10 frames a second the clip has a
  // key frame at least once a second.
  static const fs::path path = [] {
    const fs::path p = dir->path() / "ten.mp4";
    testing::runFfmpeg(
        "-f lavfi -i testsrc2=size=320x240:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 "
        "-t 10 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -shortest '" +
        p.string() + "'");
    return p;
  }();
  return path;
}

// The two times are positions in the source file, so the take lasts their difference: take(5, 8)
// puts 3 s into the project. With the default file they must stay within its 10 s.
json take(double from, double to, const fs::path& file = longClip()) {
  return {{"kind", "recording"}, {"input_path", file.string()}, {"trim_start_seconds", from}, {"trim_end_seconds", to},
          {"mute", false},       {"edits", testing::edits()}};
}

// A still has no length of its own, so the caller gives one in seconds. "fit" shows the whole
// picture with black beside it, while "fill" crops it to cover the frame.
json still(const fs::path& path, double seconds, const char* fit = "fit") {
  return {{"kind", "image"}, {"path", path.string()}, {"duration", seconds}, {"fit", fit}};
}

// The takes give 3 s each and the still 2 s, so the project lasts 8 s and the still is on screen
// from 3 s to 5 s.
TEST(SequenceExport, TakesAndAStillPlayOneAfterAnother) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  const fs::path red = dir.path() / "red.png";
  ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i color=c=red:s=200x200 -frames:v 1 '" + red.string() + "'"));
  const json clips = {take(0, 3), still(red, 2), take(5, 8)};
  const fs::path output = dir.path() / "project.mp4";
  // This reply only says that the job was accepted. How it went is read from the job's events
  // below.
  ASSERT_EQ(testing::invoke("export_sequence", {{"job_id", "project"},
                                                {"output_path", output.string()},
                                                {"container", "mp4"},
                                                {"preset", "1080p"},
                                                {"clips", clips}}),
            R"({"ok":true,"result":null})");
  const auto ended = events.ended("project");
  ASSERT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
  const json probe = testing::probeMedia(output.string());
  // The tolerance is half a frame of the source, which lasts 0.1 s a frame, so one frame too many
  // or too few at a join is noticed.
  EXPECT_NEAR(testing::probedDuration(probe), 8.0, 0.05);
  // The project takes its size from the recording, not from the 200x200 still, and the 1080p
  // preset does not enlarge it.
  EXPECT_EQ(probe["streams"][0]["width"], 320);
  EXPECT_EQ(probe["streams"][0]["height"], 240);

  // The still's moment: a red square fitted on black, the width of the picture's height.
  const fs::path frame = dir.path() / "at4.png";
  // The frame call has no job: once it has answered, the picture is on disk and can be decoded
  // straight away.
  ASSERT_EQ(
      testing::invoke("export_sequence_frame", {{"output_path", frame.string()}, {"clips", clips}, {"at_seconds", 4}}),
      R"({"ok":true,"result":null})");
  auto picture = image::decodeImageFile(frame);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 320);
  // Pixels are three bytes each in rows without padding, so (160, 120) starts at byte (120 * 320 +
  // 160) * 3 = 115680.
  auto at = [&](int x, int y) { return &picture->pixels[(static_cast<std::size_t>(y) * picture->width + x) * 3]; };
  // The 200x200 square grows to 240x240 and is centred, which leaves (320 - 240) / 2 = 40 black
  // columns on each side. Column 160 is therefore inside it and column 10 outside.
  EXPECT_GT(at(160, 120)[0], 200);  // red in the middle
  EXPECT_LT(at(160, 120)[1], 50);
  EXPECT_LT(at(10, 120)[0], 30);  // black beside it
}

// Refusals come at two stages. Faulty parameters are answered by the call itself, while faults in
// the clips' content let the job start and then reach the caller as its export_failed event.
TEST(SequenceExport, ProjectsThatCannotBeMadeAreRefused) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  const fs::path red = dir.path() / "red.png";
  ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i color=c=red:s=64x64 -frames:v 1 '" + red.string() + "'"));
  const fs::path voice = testing::clip("voice.m4a");
  // Each row fills exactly one of the two messages, and that choice tells the loop at which stage
  // the refusal is expected.
  struct Case {
    const char* name;
    json params;
    std::string reply;       // the call's own error; empty: accepted
    std::string jobFailure;  // the job's, when accepted
  };
  const std::string out = (dir.path() / "out.mp4").string();
  // The first two rows also fix the order of the checks. An empty job id is reported although the
  // clips are empty too, and the missing clips are reported although the output path is relative.
  const Case cases[] = {
      {"no job id", {{"job_id", ""}, {"output_path", out}, {"clips", json::array()}}, "job_id must not be empty", ""},
      {"no clips",
       {{"job_id", "j"}, {"output_path", "out.mp4"}, {"clips", json::array()}},
       "A project needs at least one clip",
       ""},
      {"a relative output",
       {{"job_id", "j"}, {"output_path", "out.mp4"}, {"clips", {still(red, 1)}}},
       "output_path must be an absolute POSIX path",
       ""},
      {"stills only",
       {{"job_id", "stills"}, {"output_path", out}, {"clips", {still(red, 1)}}},
       "",
       "A project needs at least one recording"},
      {"a take without a picture",
       {{"job_id", "voice"}, {"output_path", out}, {"clips", {take(0, 1, voice)}}},
       "",
       "\u201cvoice\u201d has no picture, so it can't be part of the project's video. Remove it from the project."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are const, so the shared container and preset go into a copy. With both valid,
    // neither can be the cause of a refusal.
    json params = c.params;
    params["container"] = "mp4";
    params["preset"] = "1080p";
    EXPECT_EQ(testing::errorMessage(testing::invoke("export_sequence", params)), c.reply);
    // A request refused by the call has no job, so waiting for its events would be pointless.
    if (c.jobFailure.empty()) continue;
    // The accepted rows use different job ids, so the events of one are not taken for those of the
    // other.
    const auto ended = events.ended(params["job_id"]);
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.back()["event"], "export_failed");
    EXPECT_EQ(ended.back()["data"]["message"], c.jobFailure);
    // Both accepted rows name this same output, so a file left by the first would also disturb the
    // second.
    EXPECT_FALSE(fs::exists(out));
  }
  // The rule about recordings holds for a single frame as well, but here it comes back in the
  // reply, as there is no job to report it.
  const json stillsFrame = {
      {"output_path", (dir.path() / "f.png").string()}, {"clips", {still(red, 1)}}, {"at_seconds", 0}};
  EXPECT_EQ(testing::errorMessage(testing::invoke("export_sequence_frame", stillsFrame)),
            "A project needs at least one recording");
  // The project's end is outside it: 1 s of take and a still of 0.05 s placed as 0.1 s.
  const json clips = {take(0, 1), still(red, 0.05)};
  // 1.1 is the end itself, 1 + 0.1, and already counts as outside; -0.5 tries the other side.
  for (double at : {1.1, -0.5}) {
    const json frame = {{"output_path", (dir.path() / "end.png").string()}, {"clips", clips}, {"at_seconds", at}};
    EXPECT_EQ(testing::errorMessage(testing::invoke("export_sequence_frame", frame)),
              "Move the playhead inside the project to export a frame");
  }
}

TEST(SequenceExport, AFrameInAFolderWhereNoFileCanBeMadeGetsTheFileCreationError) {
  // A folder that exists, in which no one, not even root, can make a file.
  const fs::path output = fs::path("/proc") / "kovane-project-frame-test.png";
  const json frame = {{"output_path", output.string()}, {"clips", {take(0, 1)}}, {"at_seconds", 0.5}};
  // The whole error object is compared, so the code and the message must both match and no further
  // field may appear. The extra parentheses keep the commas in the braces from splitting the
  // macro's arguments.
  EXPECT_EQ(json::parse(testing::invoke("export_sequence_frame", frame))["error"],
            (json{{"code", "IoError"}, {"message", "Could not create image file"}}));
  EXPECT_FALSE(fs::exists(output));
}

TEST(SequenceExport, AStillInEveryImportedFormatShowsItsPicture) {
  testing::ScratchDir dir;
  for (const auto& format : testing::pictureFormats()) {
    SCOPED_TRACE(format.name);
    const fs::path picture = dir.path() / (std::string(format.name) + "." + format.extension);
    ASSERT_TRUE(testing::writeQuarters(format, picture));
    // The still has the first take's shape, so it fills the 320 x 240 picture.
    const fs::path frame = dir.path() / (std::string("still of ") + format.name + ".png");
    // The still runs from 1 s to 2 s, so 1.5 s is its middle, well away from the take before it.
    ASSERT_EQ(testing::invoke("export_sequence_frame", {{"output_path", frame.string()},
                                                        {"clips", {take(0, 1), still(picture, 1, "fill")}},
                                                        {"at_seconds", 1.5}}),
              R"({"ok":true,"result":null})");
    auto shown = image::decodeImageFile(frame);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 320);
    // Quarters count row by row from the top left, and each is sampled at its centre: q = 2 gives
    // (80, 180), the bottom left. Far from the borders, scaling cannot mix two colours into the
    // sample.
    for (std::size_t q = 0; q < 4; ++q) {
      const int x = q % 2 == 0 ? 80 : 240;
      const int y = q < 2 ? 60 : 180;
      const std::uint8_t* p = &shown->pixels[(static_cast<std::size_t>(y) * shown->width + x) * 3];
      // The comparison allows a small difference, since lossy formats do not return exact colours.
      // The casts to int make a failure print numbers, as a std::uint8_t would be printed as a
      // character.
      EXPECT_TRUE(testing::near({p[0], p[1], p[2]}, testing::kQuarters[q]))
          << "quarter " << q << ": " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]};
    }
  }
}

TEST(SequenceExport, AStillThatCannotBeReadFailsTheProjectBeforeAnythingIsWritten) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  testing::writePictureFiles(dir.path());  // cut.png and claims.png among them
  struct Case {
    std::string name;
    std::string bytes;  // empty: the file is there already
  };
  // A claimed 60000 x 60000 picture is 3.6 billion pixels, or 10.8 GB at three bytes each. The
  // last row is short instead of huge: 48 rows of 64 pixels need 9216 bytes, and 64 * 3 * 20 =
  // 3840 covers 20 of them.
  std::vector<Case> cases{{"cut.png", ""},
                          {"claims.png", ""},
                          {"claims.jpg", testing::jpegClaiming(60000, 60000)},
                          {"claims.gif", testing::gifClaiming(20000, 20000)},
                          {"claims.bmp", testing::bmpClaiming(20000, 20000)},
                          {"claims.tiff", testing::tiffClaiming(20000, 20000)},
                          {"claims.webp", testing::webpClaiming(20000, 20000)},
                          {"cut.bmp", testing::bmpClaiming(64, 48, 64 * 3 * 20)}};
  // The HEIC sample is optional, so its row is added only when one could be made.
  if (auto heic = testing::heicClaiming(20000, 20000)) cases.push_back({"claims.heic", *heic});
  for (const auto& c : cases) {
    if (!c.bytes.empty()) testing::writeFile(dir.path() / c.name, c.bytes);
  }
  // A set compares equal whatever order the directory is listed in.
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) found.insert(entry.path().filename().string());
    return found;
  };
  // Taken after the sample files are written and before the first export, so that any name added
  // later comes from an export.
  const std::set<std::string> pictures = names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path picture = dir.path() / c.name;
    const std::string refusal = "The still \u201c" + c.name + "\u201d couldn't be read. Choose it again.";
    // The good take comes first, so the job has to find the bad still before it writes the take.
    const json clips = {take(0, 1), still(picture, 1)};
    const fs::path output = dir.path() / "project.mp4";
    // Events are looked up by job id, so each case needs an id of its own.
    const std::string job = "unreadable " + c.name;
    ASSERT_EQ(testing::invoke("export_sequence", {{"job_id", job},
                                                  {"output_path", output.string()},
                                                  {"container", "mp4"},
                                                  {"preset", "1080p"},
                                                  {"clips", clips}}),
              R"({"ok":true,"result":null})");
    const auto ended = events.ended(job);
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.back()["event"], "export_failed");
    EXPECT_EQ(ended.back()["data"]["message"], refusal);
    EXPECT_FALSE(fs::exists(output));
    const fs::path frame = dir.path() / "frame.png";
    // The moment 0.5 s lies in the take and does not show the still, yet the call is refused: the
    // project's stills are checked whichever moment is asked for.
    EXPECT_EQ(testing::errorMessage(testing::invoke(
                  "export_sequence_frame", {{"output_path", frame.string()}, {"clips", clips}, {"at_seconds", 0.5}})),
              refusal);
    EXPECT_FALSE(fs::exists(frame));
  }
  // Nothing but the pictures: no working file of a refused export stayed behind.
  EXPECT_EQ(names(), pictures);
}

TEST(StillPictures, FillCropsToTheFirstRecordingsShape) {
  // The aspect is width over height. Zero means that there is no shape to crop to, and the whole
  // picture is kept.
  struct Case {
    double w, h, aspect;
    CropBox crop;
  };
  // In the first row the height stays and the width becomes 1000 * 16 / 9 = 1778, which leaves
  // (4000 - 1778) / 2 = 1111 on the left. In the second the width stays and the height of 562.5
  // rounds to 563, with about 219 above it.
  const Case cases[] = {
      {4000, 1000, 16.0 / 9, {1111, 0, 1778, 1000}},
      {1000, 1000, 16.0 / 9, {0, 219, 1000, 563}},
      {1000, 1000, 0, {0, 0, 1000, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(centredCrop(c.w, c.h, c.aspect), c.crop);
  }
}

}  // namespace
}  // namespace kovane::native
