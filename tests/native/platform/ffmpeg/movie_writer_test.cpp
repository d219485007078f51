// The movie writer: real encodes of short clips, read back with ffprobe.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/database/temp_dir.h"
#include "native/media_probe.h"
#include "platform/ffmpeg/FrameConverter.h"
#include "platform/ffmpeg/IndexInPlace.h"
#include "platform/ffmpeg/MovieWriter.h"
#include "platform/ffmpeg/RegularMovie.h"

namespace kovane::native::ffmpeg {
namespace {

namespace fs = std::filesystem;

using kovane::testing::TempDir;

// A BGRA picture whose colour moves with the frame number, and a 440 Hz tone.
struct Source {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
  FramePtr frame;

  Source(int w, int h) : width(w), height(h) {}
  AVFrame* picture(int n) {
    frame = allocateFrame(PixelLayout::bgra, width, height);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = planeData(frame.get(), 0) + static_cast<std::ptrdiff_t>(y) * planeStride(frame.get(), 0);
      for (int x = 0; x < width; ++x) {
        row[x * 4 + 0] = static_cast<std::uint8_t>(x + n * 4);
        row[x * 4 + 1] = static_cast<std::uint8_t>(y);
        row[x * 4 + 2] = static_cast<std::uint8_t>(n * 8);
        row[x * 4 + 3] = 255;
      }
    }
    return frame.get();
  }
  static std::vector<float> tone(int frames, std::int64_t first) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(first + i) / 48000));
      out[static_cast<std::size_t>(i) * 2] = v;
      out[static_cast<std::size_t>(i) * 2 + 1] = v;
    }
    return out;
  }
};

MovieSettings settingsFor(const fs::path& path, VideoCodec codec, ContainerFormat container) {
  MovieSettings s;
  s.path = path;
  s.codec = codec;
  s.container = container;
  s.width = 320;
  s.height = 240;
  s.fps = 30;
  s.bitrate = 1'000'000;
  s.keyframeIntervalSeconds = 1;
  s.audioTracks = 2;
  s.fragmented = true;
  return s;
}

// Writes `seconds` of pictures at 30 a second and sound on the first track.
void writeClip(MovieWriter& writer, double seconds) {
  Source source(320, 240);
  const int pictures = static_cast<int>(seconds * 30);
  std::int64_t sample = 0;
  for (int n = 0; n < pictures; ++n) {
    const std::int64_t micros = n * 1'000'000LL / 30;
    ASSERT_TRUE(writer.writeVideo(source.picture(n), micros));
    while (sample * 1'000'000 / 48000 < micros + 33'333) {
      auto block = Source::tone(480, sample);
      ASSERT_TRUE(writer.writeAudio(0, block.data(), 480, sample * 1'000'000 / 48000));
      sample += 480;
    }
  }
}

bool holds(const fs::path& path, std::string_view box) {
  return kovane::testing::read_bytes(path).find(box) != std::string::npos;
}

TEST(MovieWriter, FinishedMoviesAreRegularWithEveryTrackAsAsked) {
  struct Case {
    VideoCodec codec;
    ContainerFormat container;
    const char* file;
    const char* codecName;
    const char* profile;
    const char* pixelFormat;
  };
  const Case cases[] = {
      {VideoCodec::h264, ContainerFormat::mp4, "a.mp4", "h264", "High", "yuv420p"},
      {VideoCodec::hevc, ContainerFormat::mov, "b.mov", "hevc", "Main", "yuv420p"},
      {VideoCodec::prores422, ContainerFormat::mov, "c.mov", "prores", nullptr, "yuv422p10le"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = dir / c.file;
    auto writer = MovieWriter::open(settingsFor(path, c.codec, c.container));
    ASSERT_TRUE(writer) << writer.error().message;
    writeClip(**writer, 2.0);
    // The last picture is held to the end time.
    ASSERT_TRUE((*writer)->finish(2'500'000));
    const auto probe = testing::probeMedia(path.string());
    ASSERT_FALSE(probe.is_null());
    EXPECT_NEAR(testing::probedDuration(probe), 2.5, 0.05);
    EXPECT_FALSE(holds(path, "moof")) << "still fragmented";
    const auto& video = probe["streams"][0];
    EXPECT_EQ(video["codec_name"], c.codecName);
    if (c.profile != nullptr) {
      EXPECT_EQ(video["profile"], c.profile);
    }
    EXPECT_EQ(video["pix_fmt"], c.pixelFormat);
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["color_primaries"], "bt709");
    EXPECT_EQ(video["color_space"], "bt709");
    if (c.codec == VideoCodec::hevc) {
      EXPECT_EQ(video["codec_tag_string"], "hvc1");
    }
    // The sound track that was fed is AAC 48 kHz stereo; the silent second one holds nothing.
    ASSERT_GE(probe["streams"].size(), 2u);
    const auto& audio = probe["streams"][1];
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 2.0, 0.1);
    // No picture waits for a later one to be decoded.
    const auto frames = testing::probeMedia(path.string(), "-select_streams v:0 -show_entries stream=has_b_frames");
    EXPECT_EQ(frames["streams"][0].value("has_b_frames", 0), 0);
  }
}

// Sound encoded on the writer's own thread reaches the file where it would have gone when encoded
// at once: the movies are the same bytes, an export's (B-frames, checked peaks, a gap of silence,
// sound ahead of the pictures) and a recording's (fragments, a padded track) alike.
TEST(MovieWriter, SoundEncodedAsideGivesTheSameBytes) {
  struct Case {
    const char* file;
    bool fragmented;
  };
  TempDir dir;
  for (const Case c : {Case{"export.mp4", false}, Case{"recording.mp4", true}}) {
    SCOPED_TRACE(c.file);
    std::string bytes[2];
    for (const bool aside : {false, true}) {
      const auto path = dir / ((aside ? "aside-" : "") + std::string(c.file));
      auto settings = settingsFor(path, VideoCodec::h264, ContainerFormat::mp4);
      settings.soundAside = aside;
      settings.fragmented = c.fragmented;
      if (!c.fragmented) {
        settings.reorderFrames = true;
        settings.timedKeyframes = false;
        settings.bitrate.reset();
        settings.quality = 23;
        settings.checkDecodedPeaks = 0.891f;
      }
      auto writer = MovieWriter::open(settings);
      ASSERT_TRUE(writer) << writer.error().message;
      Source source(320, 240);
      std::int64_t sample = 0;
      for (int n = 0; n < 60; ++n) {
        const std::int64_t micros = n * 1'000'000LL / 30;
        // The sound a tenth of a second ahead, with half a second of nothing after its first second.
        while (sample * 1'000'000 / 48000 < micros + 100'000) {
          auto block = Source::tone(1000, sample);
          if (sample < 48000 || sample >= 72000) {
            ASSERT_TRUE((*writer)->writeAudio(0, block.data(), 1000, sample * 1'000'000 / 48000));
          }
          sample += 1000;
        }
        ASSERT_TRUE((*writer)->writeVideo(source.picture(n), micros));
        if (c.fragmented && n % 20 == 19) ASSERT_TRUE((*writer)->padAudio(1, micros));
      }
      ASSERT_TRUE((*writer)->finish(2'000'000));
      bytes[aside ? 1 : 0] = kovane::testing::read_bytes(path);
    }
    ASSERT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << bytes[0].size() << " and " << bytes[1].size() << " bytes";
  }
}

TEST(MovieWriter, RefusesWhatItCannotWriteAndNeverTakesAnExistingFile) {
  TempDir dir;
  const auto existing = dir / "there.mp4";
  std::ofstream(existing) << "keep me";
  struct Case {
    MovieSettings settings;
    ErrorCode code;
    const char* message;
  };
  auto odd = settingsFor(dir / "odd.mp4", VideoCodec::h264, ContainerFormat::mp4);
  odd.width = 321;
  const Case cases[] = {
      {settingsFor(dir / "p.mp4", VideoCodec::prores422, ContainerFormat::mp4), ErrorCode::encoderInitializationFailed,
       "The prores422 encoder does not support 320x240 in a mp4 container"},
      {odd, ErrorCode::encoderInitializationFailed, "The h264 encoder does not support 321x240 in a mp4 container"},
      {settingsFor(existing, VideoCodec::h264, ContainerFormat::mp4), ErrorCode::encoderInitializationFailed,
       "Could not create the asset writer: File exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto writer = MovieWriter::open(c.settings);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().code, c.code);
    EXPECT_EQ(writer.error().message, c.message);
  }
  std::ifstream kept(existing);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
  EXPECT_FALSE(fs::exists(dir / "p.mp4"));
  EXPECT_FALSE(fs::exists(dir / "odd.mp4"));

  auto cancelled = MovieWriter::open(settingsFor(dir / "gone.mp4", VideoCodec::h264, ContainerFormat::mp4));
  ASSERT_TRUE(cancelled);
  writeClip(**cancelled, 0.2);
  (*cancelled)->cancel();
  EXPECT_FALSE(fs::exists(dir / "gone.mp4"));
}

// Sound keeps to the times it is given across gaps of any length: silence fills them, so what
// comes after a 15 s and a 60 s gap plays at its time, and the track lasts as long as the movie.
TEST(MovieWriter, SoundAfterALongGapPlaysAtItsTime) {
  TempDir dir;
  const auto path = dir / "gaps.mp4";
  auto settings = settingsFor(path, VideoCodec::h264, ContainerFormat::mp4);
  settings.audioTracks = 1;
  auto writer = MovieWriter::open(settings);
  ASSERT_TRUE(writer) << writer.error().message;
  Source source(320, 240);
  // A second of tone at 0, at 16 (after 15 s of nothing) and at 77 (after 60 s).
  const std::int64_t toneStarts[] = {0, 16, 77};
  int picture = 0;
  for (std::int64_t second = 0; second <= 78; ++second) {
    ASSERT_TRUE((*writer)->writeVideo(source.picture(picture++), second * 1'000'000));
    if (std::find(std::begin(toneStarts), std::end(toneStarts), second) == std::end(toneStarts)) continue;
    for (std::int64_t sample = 0; sample < 48000; sample += 480) {
      auto block = Source::tone(480, sample);
      ASSERT_TRUE((*writer)->writeAudio(0, block.data(), 480, second * 1'000'000 + sample * 1'000'000 / 48000));
    }
  }
  ASSERT_TRUE((*writer)->finish(78'000'000));
  const auto probe = testing::probeMedia(path.string());
  ASSERT_FALSE(probe.is_null());
  EXPECT_NEAR(std::stod(probe["streams"][1]["duration"].get<std::string>()), 78.0, 0.1);
  struct Window {
    double from;
    bool loud;
  };
  for (const auto& w : {Window{0.2, true}, Window{8, false}, Window{16.2, true}, Window{15.2, false},
                        Window{17.3, false}, Window{50, false}, Window{77.2, true}, Window{76.2, false}}) {
    SCOPED_TRACE(w.from);
    const double volume = testing::meanVolume(path, 0, w.from, 0.5);
    EXPECT_EQ(volume > -20, w.loud) << volume;
  }
}

// A writer killed at any moment leaves a movie that plays: the first picture is in the file as
// soon as the second one comes, and from then on no more than a quarter of a second in the first
// two seconds, half a second later (and the picture waiting for its successor) is missing.
TEST(MovieWriter, AMovieCutShortLosesAtMostItsLastHalfSecond) {
  struct Case {
    int pictures;  // written at 30 a second, with their sound, before the kill
    int atLeast;   // pictures the file then holds
  };
  const Case cases[] = {{2, 1}, {9, 1}, {15, 15 - 1 - 8}, {36, 36 - 1 - 8}, {150, 150 - 1 - 15}};
  // The encoder's own thread set-up, and a few slice threads as a recording has them.
  for (const auto& [c, threads] : std::vector<std::pair<Case, int>>{
           {cases[0], 0}, {cases[1], 0}, {cases[2], 0}, {cases[3], 0}, {cases[4], 0}, {cases[2], 4}, {cases[4], 4}}) {
    SCOPED_TRACE(::testing::Message() << c.pictures << " pictures, threads " << threads);
    TempDir dir;
    const auto path = dir / "cut.mp4";
    const auto end = testing::inChild([&] {
      // As a recording writes: each picture leaves the encoder as soon as it is encoded.
      auto settings = settingsFor(path, VideoCodec::h264, ContainerFormat::mp4);
      settings.tune = "zerolatency";
      settings.threads = threads;
      auto writer = MovieWriter::open(settings);
      if (!writer) return 2;
      writeClip(**writer, (c.pictures + 0.5) / 30.0);
      // Dies mid-recording: no trailer, no rewrite.
      raise(SIGKILL);
      return 3;
    });
    ASSERT_EQ(end.signal, SIGKILL);
    const auto probe = testing::probeMedia(path.string(), "-count_frames");
    ASSERT_FALSE(probe.is_null()) << "ffprobe cannot open the file";
    ASSERT_GE(probe["streams"].size(), 2u);
    const auto& video = probe["streams"][0];
    EXPECT_EQ(video["codec_name"], "h264");
    ASSERT_TRUE(video.contains("nb_read_frames")) << "no picture in the file";
    const int held = std::stoi(video["nb_read_frames"].get<std::string>());
    EXPECT_GE(held, c.atLeast);
    // The sound of those pictures is there with them (the encoder's own delay aside).
    const auto& sound = probe["streams"][1];
    const int sounds = sound.contains("nb_read_frames") ? std::stoi(sound["nb_read_frames"].get<std::string>()) : 0;
    EXPECT_GE(sounds * 1024 / 48000.0, (held - 1) / 30.0 - 0.1);
  }
}

// Bursts of a 1 kHz tone from 0 to 0.2 s and from 0.5 to 0.7 s, as a recording's sound.
std::vector<float> bursts(int frames, std::int64_t first) {
  std::vector<float> out(static_cast<std::size_t>(frames) * 2, 0.0f);
  for (int i = 0; i < frames; ++i) {
    const std::int64_t n = first + i;
    if (!(n < 9600 || (n >= 24000 && n < 33600))) continue;
    const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * static_cast<double>(n) / 48000));
    out[static_cast<std::size_t>(i) * 2] = v;
    out[static_cast<std::size_t>(i) * 2 + 1] = v;
  }
  return out;
}

// The sound a recording is given from its first moment decodes from its first moment: the
// encoder's priming is marked to be skipped, in the capture as a kill leaves it (its first index
// starts the sound after the priming), in the capture made regular as recovery does, and in the
// finished movie.
TEST(MovieWriter, SoundDecodesAtItsOwnTimesWithTheEncodersPrimingSkipped) {
  // The plain encoder, and the one a recording's mixed sound is checked through.
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked encoder" : "plain encoder");
    TempDir dir;
    auto settings = settingsFor(dir / "capture.mp4", VideoCodec::h264, ContainerFormat::mp4);
    settings.audioTracks = 1;
    settings.tune = "zerolatency";
    settings.checkDecodedPeaks = checked;
    const auto write = [&](MovieWriter& writer) {
      Source source(320, 240);
      std::int64_t sample = 0;
      for (int n = 0; n < 36; ++n) {
        const std::int64_t micros = n * 1'000'000LL / 30;
        if (!writer.writeVideo(source.picture(n), micros)) return false;
        while (sample * 1'000'000 / 48000 < micros + 33'333) {
          auto block = bursts(480, sample);
          if (!writer.writeAudio(0, block.data(), 480, sample * 1'000'000 / 48000)) return false;
          sample += 480;
        }
      }
      return true;
    };
    const auto end = testing::inChild([&] {
      auto writer = MovieWriter::open(settings);
      if (!writer || !write(**writer)) return 2;
      raise(SIGKILL);
      return 3;
    });
    ASSERT_EQ(end.signal, SIGKILL);
    const auto capture = testing::probeMedia(settings.path.string(), "-select_streams a:0 -show_packets");
    ASSERT_FALSE(capture.is_null());
    ASSERT_GE(capture["packets"].size(), 2u);
    EXPECT_EQ(capture["packets"][0]["pts"], -1024);
    EXPECT_EQ(capture["packets"][1]["pts"], 0);
    ASSERT_TRUE(copyAsRegularMovie(settings.path, dir / "recovered.mp4", RegularMovieCopy{.keepReadablePart = true}));

    settings.path = dir / "finished.mp4";
    auto writer = MovieWriter::open(settings);
    ASSERT_TRUE(writer) << writer.error().message;
    ASSERT_TRUE(write(**writer));
    ASSERT_TRUE((*writer)->finish(1'200'000));
    EXPECT_FALSE(holds(settings.path, "moof")) << "still fragmented";

    for (const char* name : {"recovered.mp4", "finished.mp4"}) {
      SCOPED_TRACE(name);
      const auto sound = testing::decodedSound(dir / name);
      // Within a millisecond of where each burst was given.
      EXPECT_NEAR(testing::firstLoud(sound), 0, 48);
      EXPECT_NEAR(testing::firstLoud(sound, 12000), 24000, 48);
    }
  }
}

// A still screen's picture is sent again a few times a second; each one that comes after the
// screen stood still ends its fragment, so a killed writer's file reaches the last of them instead
// of waiting for the fragment to fill.
TEST(MovieWriter, AStillPictureSentAgainReachesTheFileAtOnce) {
  for (const double seconds : {1.0, 3.0}) {
    SCOPED_TRACE(seconds);
    TempDir dir;
    const auto path = dir / "still.mp4";
    const std::int64_t lastMoving = (static_cast<std::int64_t>(seconds * 30) - 1) * 1'000'000 / 30;
    const std::int64_t lastHeld = lastMoving + 3 * 250'000;
    const auto end = testing::inChild([&] {
      auto settings = settingsFor(path, VideoCodec::h264, ContainerFormat::mp4);
      settings.tune = "zerolatency";
      settings.frameGrid = true;
      settings.ticksPerFrame = kTicksPerCapturedFrame;
      auto writer = MovieWriter::open(settings);
      if (!writer) return 2;
      writeClip(**writer, seconds);
      Source source(320, 240);
      AVFrame* still = source.picture(static_cast<int>(seconds * 30) - 1);
      for (std::int64_t at = lastMoving + 250'000; at <= lastHeld; at += 250'000) {
        if (!(*writer)->writeVideo(still, at)) return 4;
      }
      raise(SIGKILL);
      return 3;
    });
    ASSERT_EQ(end.signal, SIGKILL);
    const auto probe = testing::probeMedia(path.string());
    ASSERT_FALSE(probe.is_null()) << "ffprobe cannot open the file";
    const auto& video = probe["streams"][0];
    ASSERT_TRUE(video.contains("duration"));
    // The last picture sent waits for its successor; everything before it is in the file.
    EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), lastHeld / 1e6, 0.002);
  }
}

TEST(MovieWriter, AWriteThatFailsIsReportedWithItsCause) {
  TempDir dir;
  const auto path = dir / "full.mp4";
  const auto end = testing::inChild(
      [&] {
        auto writer = MovieWriter::open(settingsFor(path, VideoCodec::h264, ContainerFormat::mp4));
        if (!writer) return 2;
        Source source(320, 240);
        for (int n = 0; n < 300; ++n) {
          auto written = (*writer)->writeVideo(source.picture(n), n * 33'333);
          if (!written) {
            return written.error().code == ErrorCode::recordingFailed && written.error().message == "File too large"
                       ? 0
                       : 3;
          }
        }
        return 4;
      },
      // Past the room kept for the index, so the pictures are what runs into the limit.
      kIndexRoomBytes + 64 * 1024);
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);

  // The fragment the limit cut in two is gone: the file ends with the last whole one, and a
  // player reads every picture in it without an error.
  const std::string file = kovane::testing::read_bytes(path);
  std::string last;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(file[i])); };
    const std::size_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    if (size < 8 || at + size > file.size()) break;
    last = file.substr(at + 4, 4);
    at += size;
  }
  EXPECT_EQ(at, file.size()) << "a box runs past the end of the file";
  EXPECT_EQ(last, "mdat");
  EXPECT_EQ(testing::shell("ffmpeg -nostdin -v error -i '" + path.string() + "' -f null - 2>&1"), "");
  const auto probe = testing::probeMedia(path.string(), "-count_frames");
  ASSERT_FALSE(probe.is_null());
  EXPECT_GE(std::stoi(probe["streams"][0].value("nb_read_frames", "0")), 1);
}

TEST(FrameConverter, FitsThePictureInsideWithBlackBars) {
  // A white 100 x 100 picture in a 200 x 100 frame: a white square in the middle, black at the sides.
  std::vector<std::uint8_t> white(100 * 100 * 4, 255);
  FrameConverter converter(PixelLayout::yuv420p, 200, 100);
  auto frame = converter.convert({white.data(), 400, 100, 100});
  ASSERT_TRUE(frame);
  const auto* luma = planeData(frame.get(), 0);
  const int stride = planeStride(frame.get(), 0);
  EXPECT_EQ(luma[50 * stride + 10], 16);    // left bar: limited-range black
  EXPECT_EQ(luma[50 * stride + 100], 235);  // the picture: limited-range white
  EXPECT_EQ(luma[50 * stride + 190], 16);
  EXPECT_EQ(planeData(frame.get(), 1)[25 * planeStride(frame.get(), 1) + 5], 128);
}

// A screen picture travels to the converter's thread as a frame: with a hold it shares the
// source's pixels until it is converted, without one it is a copy the source may overwrite.
TEST(FrameConverter, ABgraFrameSharesHeldPixelsOnlyUntilItIsConverted) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "not held");
    std::vector<std::uint8_t> pixels(100 * 100 * 4, 255);
    auto hold = held ? std::make_shared<int>(0) : nullptr;
    auto frame = bgraFrame({pixels.data(), 400, 100, 100}, hold);
    ASSERT_TRUE(frame);
    EXPECT_EQ(planeData(frame.get(), 0) == pixels.data(), held);
    if (held) EXPECT_EQ(hold.use_count(), 2);
    if (!held) std::fill(pixels.begin(), pixels.end(), 0);  // the source moves on

    FrameConverter converter(PixelLayout::yuv420p, 100, 100);
    auto converted = converter.toEncoderLayout(std::move(frame));
    ASSERT_TRUE(converted);
    EXPECT_EQ(planeData(converted.get(), 0)[50 * planeStride(converted.get(), 0) + 50], 235);
    if (held) EXPECT_EQ(hold.use_count(), 1);  // let go once converted
    // A frame already in the encoder's layout passes as it is.
    auto* same = converted.get();
    EXPECT_EQ(converter.toEncoderLayout(std::move(converted)).get(), same);
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
