/*
 * Sends media requests through invoke and compares the replies with files whose size, length and
 * colours are known beforehand. One scratch folder, shared by the whole MediaProbes suite, holds
 * clips made by ffmpeg, and the tests put their own inputs and outputs beside them. Successful
 * replies pass through resultOf and refused ones through errorMessage, while thumbnails are also
 * read back from disk. Lengths and packet counts are set against testing::probeMedia as a second
 * opinion.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "host/database/temp_dir.h"
#include "media/MediaProbes.h"
#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "native/media_probe.h"
#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/MediaFile.h"
#include "platform/image/AtomicWrite.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::errorMessage;
using testing::invoke;

// A refused request fails the test without stopping it, because a function that returns a value
// cannot use ASSERT. A missing result becomes JSON null, on which a later at() throws.
json resultOf(const std::string& reply) {
  auto parsed = json::parse(reply);
  EXPECT_TRUE(parsed.at("ok").get<bool>()) << reply;
  return parsed.value("result", json());
}

// Clips are made once for the whole suite: encoding is the slow part.
class MediaProbes : public ::testing::Test {
 protected:
  // The order matters: turned.mp4 and front.mp4 are copied from clip.mp4 without encoding again,
  // so it has to exist first.
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir();
    ASSERT_TRUE(
        testing::runFfmpeg("-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440 -t 3 "
                           "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
                           clip("clip.mp4")));
    ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i sine=frequency=440 -t 1 -c:a aac " + clip("tone.m4a")));
    // Only the track's metadata changes: the stored frames remain 320 wide and 240 high, so a
    // probe has to apply the turn itself to report 240 by 320.
    ASSERT_TRUE(
        testing::runFfmpeg("-i " + clip("clip.mp4") + " -c copy -metadata:s:v:0 rotate=90 " + clip("turned.mp4")));
    // Moves the index ahead of the samples, so that a file cut off at its end still has a complete
    // index.
    ASSERT_TRUE(testing::runFfmpeg("-i " + clip("clip.mp4") + " -c copy -movflags +faststart " + clip("front.mp4")));
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string clip(const std::string& name) { return (*dir_ / name).string(); }
  // Shared by the whole suite, so a file left by one test is still there for the next; mkfifo, for
  // one, fails on a name already taken.
  static testing::ScratchDir* dir_;
};
testing::ScratchDir* MediaProbes::dir_ = nullptr;

TEST_F(MediaProbes, ProbeReportsTheFactsOfVideoAndAudioFiles) {
  json video = resultOf(invoke("probe_media", {{"path", clip("clip.mp4")}}));
  EXPECT_NEAR(video.at("duration_seconds").get<double>(), 3.0, 0.1);
  EXPECT_EQ(video.at("width"), 320);
  EXPECT_EQ(video.at("height"), 240);
  EXPECT_DOUBLE_EQ(video.at("fps").get<double>(), 30.0);
  EXPECT_EQ(video.at("codec"), "h264");
  EXPECT_EQ(video.at("file_size"), fs::file_size(clip("clip.mp4")));
  EXPECT_EQ(video.at("has_audio"), true);
  EXPECT_EQ(video.at("playable"), true);

  json tone = resultOf(invoke("probe_media", {{"path", clip("tone.m4a")}}));
  EXPECT_NEAR(tone.at("duration_seconds").get<double>(), 1.0, 0.1);
  EXPECT_EQ(tone.at("width"), 0);
  EXPECT_EQ(tone.at("height"), 0);
  EXPECT_EQ(tone.at("fps"), 0);
  EXPECT_EQ(tone.at("codec"), "none");
  EXPECT_EQ(tone.at("has_audio"), true);

  // A quarter turn stored with the track reports the upright size.
  json turned = resultOf(invoke("probe_media", {{"path", clip("turned.mp4")}}));
  EXPECT_EQ(turned.at("width"), 240);
  EXPECT_EQ(turned.at("height"), 320);
}

// How long a file plays as a player decodes it: the frames of its longest stream one after
// another (0 when nothing decodes).
double decodedLength(const std::string& path) {
  // Adds up the frame durations per stream and takes the longest sum: 45 frames of 1/30 s beside
  // 1.4 s of sound give 1.5 s. Frames without a duration count for nothing.
  const json probe = testing::probeMedia(path, "-show_frames");
  if (probe.is_null()) return 0;
  std::map<int, double> lengths;
  for (const auto& frame : probe.value("frames", json::array())) {
    if (frame.contains("pkt_duration_time")) {
      lengths[frame.at("stream_index").get<int>()] += std::stod(frame.at("pkt_duration_time").get<std::string>());
    }
  }
  double longest = 0;
  for (const auto& [stream, length] : lengths) longest = std::max(longest, length);
  return longest;
}

// A movie with its index up front cut short: the index still lists every sample of the 3 s, but
// the file holds only those that lie wholly inside it, and both probes say how long that is.
TEST_F(MediaProbes, AMovieCutShortLastsAsLongAsWhatItHolds) {
  const std::string bytes = kovane::testing::read_bytes(clip("front.mp4"));
  // Points at the first byte after the four letters of the box type, where the samples begin. If
  // the letters were not found, npos + 4 would wrap round to 3, which the next assertion refuses.
  const std::size_t samples = bytes.find("mdat") + 4;
  ASSERT_GT(samples, 4U);
  // Samples that begin in the first quarter guarantee that the cuts at a third and at half still
  // leave some sample data.
  ASSERT_LT(samples, bytes.size() / 4) << "the index is not up front";
  struct Case {
    const char* name;
    std::size_t length;
  };
  const Case cases[] = {
      {"a third", bytes.size() / 3},
      {"half", bytes.size() / 2},
      {"within its last second", bytes.size() * 9 / 10},
      {"one byte short", bytes.size() - 1},
      {"nothing after the index", samples},
      {"whole", bytes.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = clip("cut.mp4");
    ASSERT_TRUE(image::writeFileAtomically(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.length)));
    const double decoded = decodedLength(path);
    const json facts = resultOf(invoke("probe_media", {{"path", path}}));
    const json header = resultOf(invoke("probe_duration", {{"path", path}}));
    const double probed = facts.at("duration_seconds").get<double>();
    // Within a frame of a 30 fps picture.
    EXPECT_NEAR(probed, decoded, 0.04) << "decoded " << decoded;
    EXPECT_EQ(header.at("duration_seconds"), facts.at("duration_seconds"));
    // Applies to the third, the half and the bare index; the cut at nine tenths equals the bound
    // and is left out. A length taken from the index alone would be 3 s.
    if (c.length < bytes.size() * 9 / 10) EXPECT_LT(probed, 2.5);
    if (c.length == samples) EXPECT_EQ(probed, 0);
    if (c.length == bytes.size()) EXPECT_NEAR(probed, 3.0, 0.05);
  }
}

// Some requests break two rules, and the message shows which check runs first. A missing input
// beside a missing output folder gives the input's message, and a width of 8193 is refused before
// clip.mp4 is found not to be an image.
TEST_F(MediaProbes, RequestsAreCheckedInOrder) {
  fs::create_directories(*dir_ / "folder");
  std::ofstream(*dir_ / "notes.txt") << "not media";
  // A pipe nobody writes to: opening it to read would wait for a writer for ever.
  ASSERT_EQ(::mkfifo((*dir_ / "pipe").c_str(), 0600), 0);
  // A link to the pipe is followed to it and refused; a list of files naming the pipe is not followed.
  fs::create_symlink(*dir_ / "pipe", *dir_ / "link.mp4");
  std::ofstream(*dir_ / "list.ffconcat") << "ffconcat version 1.0\nfile pipe\n";
  struct Case {
    const char* method;
    json params;
    std::string message;
  };
  const std::string missingFolder = clip("gone") + "/t.jpg";
  const Case cases[] = {
      {"probe_media", {{"path", "clip.mp4"}}, "path must be an absolute POSIX path"},
      {"probe_media", {{"path", clip("folder")}}, "File does not exist"},
      {"probe_media", {{"path", clip("notes.txt")}}, "The media file could not be read: "},
      {"probe_media", {{"path", clip("pipe")}}, "The media file could not be read: not a regular file"},
      {"probe_media", {{"path", "/dev/zero"}}, "The media file could not be read: not a regular file"},
      {"probe_media", {{"path", clip("link.mp4")}}, "The media file could not be read: not a regular file"},
      {"probe_media", {{"path", clip("list.ffconcat")}}, "The media file could not be read: "},
      {"generate_thumbnail",
       {{"path", clip("link.mp4")}, {"output_path", clip("t.jpg")}},
       "The video could not be read: not a regular file"},
      {"generate_thumbnail",
       {{"path", clip("pipe")}, {"output_path", clip("t.jpg")}},
       "The video could not be read: not a regular file"},
      {"generate_thumbnail",
       {{"path", clip("clip.mp4")}, {"output_path", "t.jpg"}},
       "output_path must be an absolute POSIX path"},
      {"generate_thumbnail", {{"path", clip("none.mp4")}, {"output_path", missingFolder}}, "File does not exist"},
      {"generate_thumbnail",
       {{"path", clip("clip.mp4")}, {"output_path", missingFolder}},
       "Output directory does not exist"},
      {"generate_thumbnail",
       {{"path", clip("clip.mp4")}, {"output_path", clip("t.jpg")}, {"max_width", 0}},
       "max_width must be in 1...8192"},
      {"image_thumbnail",
       {{"path", clip("clip.mp4")}, {"output_path", clip("t.jpg")}, {"max_width", 8193}},
       "max_width must be in 1...8192"},
      {"image_thumbnail", {{"path", clip("notes.txt")}, {"output_path", clip("t.jpg")}}, "The image could not be read"},
      {"probe_image", {{"path", clip("notes.txt")}}, "The image could not be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    const std::string message = errorMessage(invoke(c.method, c.params));
    // Only the start is compared: an expected text that ends in a colon and a space is followed by
    // a reason whose wording is left open.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
  }
  EXPECT_FALSE(fs::exists(*dir_ / "t.jpg"));
}

TEST_F(MediaProbes, WhatIsReadIsTheFileThatWasOpened) {
  // Opened, then its name given to a pipe: the reading goes on in the file that was opened and
  // checked, and never waits on the pipe.
  const fs::path path = *dir_ / "swapped.mp4";
  fs::copy_file(clip("clip.mp4"), path);
  auto input = ffmpeg::openRegularInput(path);
  ASSERT_TRUE(input) << input.error().message;
  // Removing the name does not remove the data while the file is open, so the input can read on
  // although the name will lead to a pipe.
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ASSERT_GE(avformat_find_stream_info(input->get(), nullptr), 0);
  ffmpeg::PacketPtr packet(av_packet_alloc());
  int packets = 0;
  // The loop ends on an error as well as at the end of the file, so an early stop shows only in
  // the comparison with probeMedia's count, summed over all streams because packets arrive mixed.
  while (av_read_frame(input->get(), packet.get()) >= 0) {
    ++packets;
    av_packet_unref(packet.get());
  }
  const json counted = testing::probeMedia(clip("clip.mp4"), "-count_packets");
  int expected = 0;
  for (const auto& stream : counted["streams"]) expected += std::stoi(stream["nb_read_packets"].get<std::string>());
  EXPECT_EQ(packets, expected);
  fs::remove(path);
}

TEST_F(MediaProbes, VideoThumbnailsFitTheWidthAndNeverGrow) {
  struct Case {
    const char* name;
    json maxWidth;
    double time;
    int width;
    int height;
  };
  // Heights follow from the width: 240 × 100 ÷ 320 = 75, for the turned clip 320 × 120 ÷ 240 =
  // 160, and 320 × 10 ÷ 240 = 13.3, which becomes 13. Times before the start or past the end are
  // accepted, not refused.
  const Case cases[] = {
      {"clip.mp4", nullptr, 1.0, 320, 240},  // 640 by default: no enlargement
      {"clip.mp4", 100, 1.0, 100, 75},
      {"clip.mp4", 100, 99.0, 100, 75},  // past the end: the last frames
      {"clip.mp4", 100, -4.0, 100, 75},
      {"turned.mp4", 120, 1.0, 120, 160},  // upright: the width limit applies to the turned frame
      {"turned.mp4", 10, 1.0, 10, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.time));
    const std::string output = clip("thumb.jpg");
    json params{{"path", clip(c.name)}, {"output_path", output}, {"time_seconds", c.time}};
    if (!c.maxWidth.is_null()) params["max_width"] = c.maxWidth;
    json result = resultOf(invoke("generate_thumbnail", params));
    EXPECT_EQ(result.at("output_path"), output);
    EXPECT_EQ(result.at("width"), c.width);
    EXPECT_EQ(result.at("height"), c.height);
    auto info = image::readImageInfo(output);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, image::ImageKind::jpeg);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
  }
}

// Red until 0.7 s, green until 1.3 s, then blue: the thumbnail at 1 s must be green, whether the
// file's facts come from its header (MP4, with B-frames, also shifted to start at 5 s) or are probed
// (Matroska).
TEST_F(MediaProbes, VideoThumbnailsShowThePictureAtTheTime) {
  // At 30 fps green fills frames 21 to 38, so frame 30 at 1 s has a wrong colour about 0.3 s away
  // on either side. With -g 90 keyframes may lie as far apart as the clip is long, so stopping at
  // the keyframe before the asked time can show red.
  const std::string colours =
      "-f lavfi -i color=red:s=64x48:r=30:d=0.7 -f lavfi -i color=lime:s=64x48:r=30:d=0.6 -f lavfi -i "
      "color=blue:s=64x48:r=30:d=1.7 -filter_complex concat=n=3:v=1:a=0 -c:v libx264 -g 90 -bf 2 -pix_fmt yuv420p ";
  ASSERT_TRUE(testing::runFfmpeg(colours + clip("colours.mp4")));
  // The first picture is stamped 5 s, yet the request below still asks for 1 s: the time counts
  // from the start of the video, here stamp 6 s.
  ASSERT_TRUE(testing::runFfmpeg(colours + "-output_ts_offset 5 " + clip("late.mp4")));
  ASSERT_TRUE(testing::runFfmpeg(colours + clip("colours.mkv")));
  for (const char* name : {"colours.mp4", "late.mp4", "colours.mkv"}) {
    SCOPED_TRACE(name);
    const std::string output = clip("colour.jpg");
    (void)resultOf(
        invoke("generate_thumbnail", {{"path", clip(name)}, {"output_path", output}, {"time_seconds", 1.0}}));
    auto picture = image::decodeImageFile(output);
    ASSERT_TRUE(picture);
    // Index of the first byte of the middle pixel, with three bytes a pixel and rows without
    // padding: for 64 × 48 it is (24 × 64 + 32) × 3 = 4704.
    const std::size_t middle =
        (static_cast<std::size_t>(picture->height / 2) * picture->width + picture->width / 2) * 3;
    EXPECT_LT(picture->pixels[middle], 60);       // red
    EXPECT_GT(picture->pixels[middle + 1], 200);  // green
    EXPECT_LT(picture->pixels[middle + 2], 60);   // blue
  }
}

TEST_F(MediaProbes, ImageThumbnailsKeepTheLongestSideWithinTheLimit) {
  struct Case {
    int width;
    int height;
    image::ImageKind kind;
    int thumbWidth;
    int thumbHeight;
  };
  // No max_width is sent, so the 640 here is the default. For 960 × 1280 a longest side of 854
  // gives a width of 854 × 960 ÷ 1280 = 640.5.
  const Case cases[] = {
      {1280, 960, image::ImageKind::png, 640, 480},
      {960, 1280, image::ImageKind::jpeg, 640, 853},  // limit ceil(1280 × 640 ÷ 960) = 854 high, 640 wide
      {300, 200, image::ImageKind::heic, 300, 200},   // smaller than the limit: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto pixels = testing::rampPixels(c.width, c.height, image::PixelFormat::bgrx);
    auto bytes = image::encode(testing::viewOf(pixels, c.width, c.height, image::PixelFormat::bgrx), c.kind);
    ASSERT_TRUE(bytes);
    const fs::path source = *dir_ / "source.img";
    ASSERT_TRUE(image::writeFileAtomically(source, *bytes));
    // A file already at the output is replaced.
    std::ofstream(*dir_ / "image-thumb.jpg") << "old";
    json result =
        resultOf(invoke("image_thumbnail", {{"path", source.string()}, {"output_path", clip("image-thumb.jpg")}}));
    EXPECT_EQ(result.at("width"), c.thumbWidth);
    EXPECT_LE(result.at("height").get<int>(), c.thumbHeight + 1);
    EXPECT_GE(result.at("height").get<int>(), c.thumbHeight);
    auto info = image::readImageInfo(clip("image-thumb.jpg"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, result.at("width").get<int>());

    json size = resultOf(invoke("probe_image", {{"path", source.string()}}));
    EXPECT_EQ(size, (json{{"width", c.width}, {"height", c.height}}));
  }
}

TEST(ThumbnailPixelLimit, FollowsTheImageShape) {
  struct Case {
    std::int64_t width, height, maxWidth;
    int limit;
  };
  // The limit applies to the longest side while maxWidth means the width, so an upright picture
  // gets more: 4000 × 640 ÷ 3000 = 853.3, rounded up to 854. One that already fits keeps its own
  // longest side, and a width of 0 falls back to maxWidth.
  const Case cases[] = {{4000, 3000, 640, 640}, {3000, 4000, 640, 854}, {300, 200, 640, 300},
                        {200, 300, 640, 300},   {0, 50, 640, 640},      {640, 640, 640, 640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(thumbnailPixelLimit(c.width, c.height, c.maxWidth), c.limit);
  }
}

TEST(CodecNames, FollowTheStoredCode) {
  // Puts the first character in the lowest byte. The step through unsigned char keeps a character
  // above 0x7f from spreading its sign into the higher bytes.
  const auto tag = [](const char* code) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
  };
  struct Case {
    std::uint32_t tag;
    std::string name;
  };
  // A code without another name is given as its own four characters, such as mp4v. If one of them
  // is unprintable, the code is written in hex in reading order, 61 62 01 7a; the escape \x01 ends
  // at z, which is not a hex digit.
  const Case cases[] = {{tag("avc1"), "h264"},      {tag("hvc1"), "hevc"}, {tag("hev1"), "hevc"},
                        {tag("apcn"), "prores422"}, {tag("mp4v"), "mp4v"}, {tag("ab\x01z"), "0x6162017a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ffmpeg::codecNameForTag(c.tag), c.name);
  }
}

}  // namespace
}  // namespace kovane::native
