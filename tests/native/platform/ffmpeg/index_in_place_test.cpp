// The end of a fragmented recording without a copy: its index written into the room the writer
// kept, the same pictures and sound as the copy gives, the media left where it was; and a movie
// without that room left as it was, for the copy.
#include "platform/ffmpeg/IndexInPlace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "native/media_fixtures.h"
#include "native/media_probe.h"
#include "platform/ffmpeg/MovieWriter.h"
#include "platform/ffmpeg/RegularMovie.h"

namespace kovane::native::ffmpeg {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchDir;

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Seconds of moving pictures at 30 fps, key frames every second, a tone beside them reaching
// `soundAhead` microseconds past each picture (before it when below 0), written as the recording's
// writer writes a capture (`fragmented`) or an export's writer a movie; not finished.
std::unique_ptr<MovieWriter> writeCapture(const fs::path& path, ContainerFormat container, double seconds,
                                          VideoCodec codec = VideoCodec::h264, std::int64_t soundAhead = 33'333,
                                          bool fragmented = true) {
  MovieSettings settings;
  settings.path = path;
  settings.container = container;
  settings.codec = codec;
  settings.width = 160;
  settings.height = 96;
  settings.keyframeIntervalSeconds = 1;
  settings.audioTracks = 1;
  settings.audioTrackNames = {"Sound"};
  settings.fragmented = fragmented;
  // A capture's encoder holds no pictures back, so its sound is where the pictures are.
  if (fragmented) settings.tune = "zerolatency";
  auto writer = MovieWriter::open(settings);
  if (!writer) {
    ADD_FAILURE() << writer.error().message;
    return nullptr;
  }
  FramePtr picture = allocateFrame(PixelLayout::bgra, 160, 96);
  std::int64_t sample = 0;
  const int frames = static_cast<int>(seconds * 30);
  for (int n = 0; n < frames; ++n) {
    for (int y = 0; y < 96; ++y) {
      std::uint8_t* row = planeData(picture.get(), 0) + static_cast<std::ptrdiff_t>(y) * planeStride(picture.get(), 0);
      for (int x = 0; x < 160; ++x) {
        row[x * 4] = static_cast<std::uint8_t>(x + n * 4);
        row[x * 4 + 1] = static_cast<std::uint8_t>(y * 2);
        row[x * 4 + 2] = static_cast<std::uint8_t>(n * 8);
        row[x * 4 + 3] = 255;
      }
    }
    const std::int64_t micros = n * 1'000'000LL / 30;
    EXPECT_TRUE((*writer)->writeVideo(picture.get(), micros));
    while (sample * 1'000'000 / 48000 < micros + soundAhead) {
      std::vector<float> block(960);
      for (int i = 0; i < 480; ++i) {
        block[i * 2] = block[i * 2 + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * (sample + i) / 48000));
      }
      EXPECT_TRUE((*writer)->writeAudio(0, block.data(), 480, sample * 1'000'000 / 48000));
      sample += 480;
    }
  }
  return std::move(*writer);
}

// The packets of every stream as ffprobe reads them: stream, times, size and key flag a line
// (their durations it reads from a fragment's defaults or guesses, alike for none of them).
std::string packets(const fs::path& movie) {
  return testing::shell("ffprobe -v error -show_entries packet=stream_index,pts,dts,size,flags -of csv=p=0 '" +
                        movie.string() + "'");
}

// The file type and the first index of a capture, as its writer wrote them.
std::string headOf(const fs::path& capture) {
  const std::string bytes = bytesOf(capture);
  std::size_t end = 0;
  for (int box = 0; box < 2 && end + 4 <= bytes.size(); ++box) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + end);
    end += (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  }
  return bytes.substr(0, end);
}

// The finished file as it was before its end: its file type and first index (`head`) and the
// fragments' headers back, the new index hidden; what FFmpeg reads of it is what the fragments said.
fs::path asItWas(const fs::path& movie, const std::string& head) {
  std::string bytes = bytesOf(movie);
  bytes.replace(0, head.size(), head);
  std::vector<std::pair<std::size_t, std::string>> boxes;  // start, type
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t size = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    boxes.emplace_back(at, bytes.substr(at + 4, 4));
    if (size < 8) break;
    at += size;
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    std::string type = boxes[i].second;
    if (i == 1) type = "moov";
    if (i == 2) type = "free";
    if (boxes[i].second == "free" && i > 3)
      type = i + 1 < boxes.size() && boxes[i + 1].second == "mdat" ? "moof" : "mfra";
    bytes.replace(boxes[i].first + 4, 4, type);
  }
  const fs::path out = movie.parent_path() / "as-it-was.mp4";
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

TEST(IndexInPlace, AFinishedCaptureIsARegularMovieWithItsIndexUpFrontAndTheSameMedia) {
  struct Case {
    const char* name;
    ContainerFormat container;
    double seconds;
    VideoCodec codec = VideoCodec::h264;
  };
  const Case cases[] = {
      {"MP4", ContainerFormat::mp4, 4.5},
      {"MOV", ContainerFormat::mov, 4.5},
      {"shorter than a fragment", ContainerFormat::mp4, 0.5},
      {"HEVC in MP4", ContainerFormat::mp4, 1.5, VideoCodec::hevc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path capture = dir / "capture.mp4";
    auto writer = writeCapture(capture, c.container, c.seconds, c.codec);
    ASSERT_TRUE(writer);
    const std::string head = headOf(capture);
    const std::int64_t end = static_cast<std::int64_t>(c.seconds * 1e6);
    ASSERT_TRUE(writer->finish(end));
    struct stat facts {};
    ASSERT_EQ(::stat(capture.c_str(), &facts), 0);
    const ino_t written = facts.st_ino;

    const auto types = testing::topLevelBoxes(capture);
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types[0], "ftyp");
    // The index up front (after the first index, now free space), and no fragment left.
    EXPECT_EQ(types[1], "free");
    EXPECT_EQ(types[2], "moov");
    EXPECT_EQ(std::count(types.begin(), types.end(), "moof"), 0);
    EXPECT_EQ(std::count(types.begin(), types.end(), "moov"), 1);
    // Made where it was written: nothing was copied.
    ASSERT_EQ(::stat(capture.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_ino, written);

    // The same pictures and sound, at the same times, as the copy that reads the fragments.
    const json probe = testing::probeMedia(capture.string());
    ASSERT_FALSE(probe.is_null());
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_NEAR(testing::probedDuration(probe), c.seconds, 0.05);
    EXPECT_NEAR(std::stod(probe["streams"][0]["duration"].get<std::string>()), c.seconds, 0.05);
    EXPECT_EQ(probe["streams"][1]["tags"]["handler_name"], "Sound");
    // The regular movie's edit has its sound's first packet, the encoder's priming, left out.
    const std::regex priming("\n1,-1024,-1024,([0-9]+),KD,\n\n");
    std::string regular = packets(capture);
    EXPECT_TRUE(std::regex_search(regular, priming)) << regular.substr(0, 200);
    regular = std::regex_replace(regular, priming, "\n1,-1024,-1024,$1,K_\n");
    EXPECT_GT(std::count(regular.begin(), regular.end(), '\n'), c.seconds * 30);
    EXPECT_EQ(regular, packets(asItWas(capture, head)));
    EXPECT_EQ(testing::shell("ffmpeg -v error -i '" + capture.string() + "' -f null - 2>&1"), "");

    // Branded as the movie an export's writer makes of the same tracks, no longer for fragments (a
    // tag editor refuses "iso5").
    const fs::path exported = dir / "exported.mp4";
    ASSERT_TRUE(writeCapture(exported, c.container, 0.5, c.codec, 33'333, false)->finish(500'000));
    EXPECT_EQ(testing::fileTypeBox(capture), testing::fileTypeBox(exported));
    EXPECT_EQ(testing::fileTypeBox(capture).find("iso5"), std::string::npos);
  }
}

// A capture whose writing failed (a full disk) keeps its whole fragments as a regular movie made
// where it lies, its pictures and sound ending together where the later ends (sound that lags is
// given silence, the last picture held for sound ahead of it); the file grows by nothing.
TEST(IndexInPlace, ACaptureCutShortEndsItsSoundWithItsPictures) {
  struct Case {
    const char* name;
    std::int64_t soundAhead;  // how far each picture's sound reaches past it
    ContainerFormat container = ContainerFormat::mp4;
  };
  const Case cases[] = {
      {"sound 0.3 s behind", -300'000},
      {"no sound yet", -10'000'000},
      {"sound ahead", 400'000},
      {"MOV, sound behind", -300'000, ContainerFormat::mov},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path capture = dir / "capture.mp4";
    auto writer = writeCapture(capture, c.container, 3, VideoCodec::h264, c.soundAhead);
    ASSERT_TRUE(writer);
    const auto before = fs::file_size(capture);
    ASSERT_TRUE(writer->keepWritten());
    EXPECT_EQ(fs::file_size(capture), before);
    const auto types = testing::topLevelBoxes(capture);
    EXPECT_EQ(std::count(types.begin(), types.end(), "moof"), 0);
    EXPECT_EQ(testing::fileTypeBox(capture).substr(8, 4), c.container == ContainerFormat::mp4 ? "isom" : "qt  ");

    const json probe = testing::probeMedia(capture.string());
    ASSERT_FALSE(probe.is_null());
    ASSERT_EQ(probe["streams"].size(), 2u);
    const double pictures = std::stod(probe["streams"][0]["duration"].get<std::string>());
    const double sound = std::stod(probe["streams"][1]["duration"].get<std::string>());
    // Up to the last whole fragment: what still waited for its own is not in it.
    EXPECT_GT(pictures, 2.0);
    EXPECT_LE(pictures, 3.0 + std::max<double>(c.soundAhead, 0) / 1e6);
    // Together within an AAC frame, and the movie as long as what it holds.
    EXPECT_NEAR(sound, pictures, 1024.0 / 48000);
    EXPECT_NEAR(testing::probedDuration(probe), std::max(sound, pictures), 0.001);
    EXPECT_EQ(testing::shell("ffmpeg -v error -i '" + capture.string() + "' -f null - 2>&1"), "");
  }
}

// What the room changes for the copy, and for a file cut short: nothing they read differs.
TEST(IndexInPlace, ACaptureWithItsRoomReadsAsWithoutIt) {
  ScratchDir dir;
  const fs::path capture = dir / "capture.mp4";
  auto writer = writeCapture(capture, ContainerFormat::mp4, 3);
  ASSERT_TRUE(writer);
  writer.reset();  // as a crash leaves it: fragments, no end
  const fs::path copy = dir / "copy.mp4";
  ASSERT_TRUE(copyAsRegularMovie(capture, copy, RegularMovieCopy{.keepReadablePart = true}));
  const json probe = testing::probeMedia(copy.string());
  ASSERT_FALSE(probe.is_null());
  EXPECT_GT(testing::probedDuration(probe), 1.5);
}

TEST(IndexInPlace, AMovieWithoutTheRoomIsLeftAsItWasForTheCopy) {
  ScratchDir dir;
  const fs::path capture = dir / "capture.mp4";
  ASSERT_TRUE(testing::runFfmpeg(
      "-f lavfi -i testsrc2=size=160x96:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -c:v libx264 "
      "-preset ultrafast -pix_fmt yuv420p -c:a aac -movflags +frag_keyframe+empty_moov+default_base_moof '" +
      capture.string() + "'"));
  const std::string before = bytesOf(capture);
  auto inPlace = indexInPlace(capture);
  ASSERT_FALSE(inPlace);
  EXPECT_EQ(inPlace.error().code, ErrorCode::recordingFailed);
  EXPECT_EQ(bytesOf(capture), before);
  // The writer's end copies it instead.
  ASSERT_TRUE(makeRegularMovie(capture));
  const auto types = testing::topLevelBoxes(capture);
  EXPECT_EQ(std::count(types.begin(), types.end(), "moof"), 0);
  EXPECT_NEAR(testing::probedDuration(testing::probeMedia(capture.string())), 3.0, 0.1);
}

}  // namespace
}  // namespace kovane::native::ffmpeg
