// The rewrite of a finished fragmented recording into a regular movie: the container asked for,
// every sound track in its place with its name, times that rise, and the user's normal mode.
#include "platform/ffmpeg/RegularMovie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "native/media_fixtures.h"
#include "native/media_probe.h"
#include "platform/ffmpeg/MovieWriter.h"

namespace kovane::native::ffmpeg {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchDir;
using testing::Umask;

// 2 s of moving pictures, with a tone on the second sound track (the microphone) only: the
// system sound got nothing, as on a computer where nothing played.
void writeCapture(MovieWriter& writer) {
  FramePtr picture = allocateFrame(PixelLayout::bgra, 320, 240);
  std::int64_t sample = 0;
  for (int n = 0; n < 60; ++n) {
    for (int y = 0; y < 240; ++y) {
      std::uint8_t* row = planeData(picture.get(), 0) + static_cast<std::ptrdiff_t>(y) * planeStride(picture.get(), 0);
      for (int x = 0; x < 320; ++x) {
        row[x * 4] = static_cast<std::uint8_t>(x + n * 4);
        row[x * 4 + 1] = static_cast<std::uint8_t>(y);
        row[x * 4 + 2] = static_cast<std::uint8_t>(n * 8);
        row[x * 4 + 3] = 255;
      }
    }
    const std::int64_t micros = n * 1'000'000LL / 30;
    ASSERT_TRUE(writer.writeVideo(picture.get(), micros));
    while (sample * 1'000'000 / 48000 < micros + 33'333) {
      std::vector<float> block(960);
      for (int i = 0; i < 480; ++i) {
        block[i * 2] = block[i * 2 + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * (sample + i) / 48000));
      }
      ASSERT_TRUE(writer.writeAudio(1, block.data(), 480, sample * 1'000'000 / 48000));
      sample += 480;
    }
  }
}

// The loudest sample of one sound stream, in dB.
double loudest(const fs::path& movie, int stream) {
  const std::string out = testing::shell("ffmpeg -hide_banner -nostats -i '" + movie.string() +
                                         "' -map 0:a:" + std::to_string(stream) + " -af volumedetect -f null - 2>&1");
  const auto at = out.find("max_volume: ");
  return at == std::string::npos ? 1000.0 : std::stod(out.substr(at + 12));
}

bool decodeTimesRise(const fs::path& movie) {
  const std::string out =
      testing::shell("ffprobe -v error -show_entries packet=stream_index,dts -of csv=p=0 '" + movie.string() + "'");
  std::map<std::string, long long> last;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    const auto comma = line.find(',');
    if (comma == std::string::npos || line.substr(comma + 1) == "N/A") continue;
    const std::string stream = line.substr(0, comma);
    const long long dts = std::stoll(line.substr(comma + 1));
    if (last.contains(stream) && dts <= last[stream]) return false;
    last[stream] = dts;
  }
  return !last.empty();
}

TEST(RegularMovie, TheFinalRewriteKeepsTheContainerAndEverySoundTrackInItsPlace) {
  Umask mask(027);
  struct Case {
    const char* file;
    ContainerFormat container;
    bool quickTime;
  };
  const Case cases[] = {
      {"mov-named.mp4", ContainerFormat::mov, true},
      {"mp4-named.mov", ContainerFormat::mp4, false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    MovieSettings settings;
    settings.path = dir / c.file;
    settings.container = c.container;
    settings.width = 320;
    settings.height = 240;
    settings.audioTracks = 2;
    settings.audioTrackNames = {"System Audio", "Microphone"};
    settings.fragmented = true;
    auto writer = MovieWriter::open(settings);
    ASSERT_TRUE(writer) << writer.error().message;
    writeCapture(**writer);
    ASSERT_TRUE((*writer)->finish(2'000'000));

    const json probe = testing::probeMedia(settings.path.string());
    ASSERT_FALSE(probe.is_null());
    EXPECT_EQ(probe["format"]["tags"]["major_brand"].get<std::string>() == "qt  ", c.quickTime);
    ASSERT_EQ(probe["streams"].size(), 3u);
    const json& system = probe["streams"][1];
    const json& microphone = probe["streams"][2];
    EXPECT_EQ(system["tags"]["handler_name"], "System Audio");
    EXPECT_EQ(microphone["tags"]["handler_name"], "Microphone");
    // The system sound is there, silent to the end of the pictures; the microphone is heard.
    EXPECT_NEAR(std::stod(system["duration"].get<std::string>()), 2.0, 0.1);
    EXPECT_LT(loudest(settings.path, 0), -80.0);
    EXPECT_GT(loudest(settings.path, 1), -20.0);
    struct stat facts {};
    ASSERT_EQ(::stat(settings.path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0640u);
  }
}

TEST(RegularMovie, ACaptureWhoseTimesStepBackIsRewrittenWithEveryPicture) {
  ScratchDir dir;
  const fs::path capture = dir / "capture.mp4";
  ASSERT_TRUE(testing::writeCaptureWhoseTimesStepBack(capture));
  const json before = testing::probeMedia(capture.string(), "-count_packets");
  ASSERT_FALSE(before.is_null());

  auto rewritten = copyAsRegularMovie(capture, capture);
  ASSERT_TRUE(rewritten) << rewritten.error().message;
  const json after = testing::probeMedia(capture.string(), "-count_packets");
  ASSERT_FALSE(after.is_null());
  ASSERT_EQ(after["streams"].size(), 3u);
  EXPECT_EQ(after["streams"][0]["nb_read_packets"], before["streams"][0]["nb_read_packets"]);
  EXPECT_NEAR(testing::probedDuration(after), 4.0, 0.2);
  EXPECT_TRUE(decodeTimesRise(capture));
}

// What a killed recorder leaves: a file ending in a fragment cut short, whose tracks end apart.
// On a still screen the pictures stopped coming a while before the sound did (a still screen sends
// none); on a loaded machine the sound runs behind the pictures (it waits for every source), so
// the last fragment holds less of it. Copied into a regular movie, both tracks last as long as the
// longer one, and what was heard stays where it was.
TEST(RegularMovie, ACaptureCutShortEndsItsPictureAndSoundTogether) {
  struct Case {
    const char* name;
    double pictureSeconds;
    double soundSeconds;
  };
  for (const Case& c : {Case{"still screen", 1, 3}, Case{"sound behind", 3, 1}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path capture = dir / "capture.mp4";
    ASSERT_TRUE(testing::runFfmpeg(
        "-f lavfi -i testsrc2=size=320x240:rate=30:duration=" + std::to_string(c.pictureSeconds) +
        " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + std::to_string(c.soundSeconds) +
        " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
        "-movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 500000 '" +
        capture.string() + "'"));
    fs::resize_file(capture, fs::file_size(capture) - 3000);
    const fs::path copy = dir / "copy.mp4";
    auto copied = copyAsRegularMovie(capture, copy, RegularMovieCopy{.keepReadablePart = true});
    ASSERT_TRUE(copied) << copied.error().message;
    const json probe = testing::probeMedia(copy.string());
    ASSERT_FALSE(probe.is_null());
    ASSERT_EQ(probe["streams"].size(), 2u);
    const double picture = std::stod(probe["streams"][0]["duration"].get<std::string>());
    const double sound = std::stod(probe["streams"][1]["duration"].get<std::string>());
    EXPECT_GT(std::max(picture, sound), 2.0);
    EXPECT_NEAR(picture, sound, 0.05);
    EXPECT_TRUE(decodeTimesRise(copy));
    const std::string decoded =
        testing::shell("ffmpeg -hide_banner -nostats -v error -i '" + copy.string() + "' -f null - 2>&1");
    EXPECT_EQ(decoded, "");
    // The tone where it was heard, silence after it.
    EXPECT_GT(testing::meanVolume(copy, 0, 0.1, 0.8), -40);
    if (c.soundSeconds < c.pictureSeconds) {
      EXPECT_LT(testing::meanVolume(copy, 0, c.soundSeconds + 0.1, 0.8), -80);
    }
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
