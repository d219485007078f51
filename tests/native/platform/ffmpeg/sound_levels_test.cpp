#include "platform/ffmpeg/SoundLevels.h"

#include <fstream>

#include <gtest/gtest.h>

#include "media/MediaService.h"
#include "native/media_fixtures.h"

namespace kovane::native::ffmpeg {
namespace {

using testing::runFfmpeg;
using testing::ScratchDir;

// A sine of FFmpeg's default loudness: 1/8 of full scale, about −21 dB.
constexpr double kSineDb = -21.1;

class SoundLevels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // 1 s of sine, 1.5 s of digital silence, 1 s of sine, in AAC as recordings carry it.
    ASSERT_TRUE(
        runFfmpeg("-f lavfi -i sine=f=440:d=1 -f lavfi -i anullsrc=r=48000:cl=mono:d=1.5 "
                  "-f lavfi -i sine=f=440:d=1 -filter_complex [0][1][2]concat=n=3:v=0:a=1 -c:a aac " +
                  silence().string()));
  }
  static const std::filesystem::path& silence() {
    static ScratchDir dir;
    static const auto path = dir / "silence.m4a";
    return path;
  }
  ScratchDir dir;
};

TEST_F(SoundLevels, SilenceBetweenTwoTonesIsFoundWindowByWindow) {
  auto levels = readAudioLevels(silence(), 0.05);
  ASSERT_TRUE(levels) << levels.error().message;
  EXPECT_EQ(levels->windowSeconds, 0.05);
  // 3.5 s: the encoder's padding after the last tone is not counted.
  ASSERT_EQ(levels->levelsDb.size(), 70u);
  for (std::size_t i = 0; i < 70; ++i) {
    SCOPED_TRACE(i);
    const double level = levels->levelsDb[i];
    EXPECT_EQ(std::round(level * 10) / 10, level) << "levels are rounded to 0.1 dB";
    if (i >= 21 && i <= 48) {
      EXPECT_EQ(level, -120);
    } else if (i == 20 || i == 49) {
      EXPECT_LT(level, -40);
    } else {
      EXPECT_NEAR(level, kSineDb, 0.5);
    }
  }
}

TEST_F(SoundLevels, TheSilenceBeforeALoudOnsetStaysSilent) {
  // A second of digital silence, then a tone at full scale, at the rates recordings and imports use.
  for (const int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    const auto file = dir / ("onset-" + std::to_string(rate) + ".wav");
    ASSERT_TRUE(runFfmpeg("-f lavfi -i anullsrc=r=" + std::to_string(rate) +
                          ":cl=mono:d=1 -f lavfi -i 'aevalsrc=sin(2*PI*1000*t):s=" + std::to_string(rate) +
                          ":d=1' -filter_complex [0][1]concat=n=2:v=0:a=1 -c:a pcm_s16le " + file.string()));
    auto levels = readAudioLevels(file, 0.05);
    ASSERT_TRUE(levels) << levels.error().message;
    ASSERT_EQ(levels->levelsDb.size(), 40u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(levels->levelsDb[i], -120) << i;
    for (std::size_t i = 20; i < 40; ++i) EXPECT_NEAR(levels->levelsDb[i], -3.0, 0.2) << i;
  }
}

TEST_F(SoundLevels, EverySoundTrackIsMixedIn) {
  // A microphone track that stops after 1 s and a system-sound track that starts 1 s in.
  const auto file = dir / "two.mp4";
  ASSERT_TRUE(
      runFfmpeg("-f lavfi -i testsrc2=s=64x48:d=2 -f lavfi -i sine=f=300:d=1 -f lavfi -i "
                "anullsrc=r=48000:cl=stereo:d=1 -f lavfi -i sine=f=500:d=1 -filter_complex "
                "[2][3]concat=n=2:v=0:a=1[late] -map 0:v -map 1:a -map [late] -c:v libx264 -c:a aac " +
                file.string()));
  auto levels = readAudioLevels(file, 0.1);
  ASSERT_TRUE(levels) << levels.error().message;
  ASSERT_EQ(levels->levelsDb.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    if (i == 9 || i == 10) continue;  // where one tone hands over to the other
    EXPECT_NEAR(levels->levelsDb[i], kSineDb, 1.0);
  }
}

TEST_F(SoundLevels, AHoleInTheTimestampsIsSilence) {
  // Half a second of tone, then the same stream's timestamps jump 2 s ahead.
  const auto file = dir / "hole.mka";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=d=1 -af 'asetpts=PTS+gte(T\\,0.5)*2/TB' -c:a libvorbis " + file.string()));
  auto levels = readAudioLevels(file, 0.1);
  ASSERT_TRUE(levels) << levels.error().message;
  ASSERT_EQ(levels->levelsDb.size(), 31u);
  for (std::size_t i = 0; i < 31; ++i) {
    SCOPED_TRACE(i);
    if (i < 5 || i > 25) EXPECT_NEAR(levels->levelsDb[i], kSineDb, 1.0);
    if (i > 5 && i < 25) EXPECT_EQ(levels->levelsDb[i], -120);
  }
}

TEST_F(SoundLevels, TheLastShorterWindowCounts) {
  auto levels = readAudioLevels(silence(), 0.3);
  ASSERT_TRUE(levels);
  EXPECT_EQ(levels->levelsDb.size(), 12u);  // 11 windows of 0.3 s and one of 0.2 s
}

TEST_F(SoundLevels, FilesWithoutSoundAreRefusedWithTheirReason) {
  const auto silent_movie = dir / "picture.mp4";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc2=s=64x48:d=1 -c:v libx264 " + silent_movie.string()));
  const auto text = dir / "notes.m4a";
  std::ofstream(text) << "not sound";
  struct Case {
    const char* name;
    std::filesystem::path path;
    double window;
    ErrorCode code;
    std::string message_start;
  };
  const Case cases[] = {
      {"no sound track", silent_movie, 0.05, ErrorCode::notSupported, "This recording has no audio"},
      {"not a media file", text, 0.05, ErrorCode::ioError, "The audio could not be read: "},
      {"a window too short", silence(), 0.009, ErrorCode::invalidRequest, "window_seconds must be between 0.01 and 1"},
      {"a window too long", silence(), 1.01, ErrorCode::invalidRequest, "window_seconds must be between 0.01 and 1"},
      {"a folder", dir.path(), 0.05, ErrorCode::ioError, "The audio could not be read: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto levels = audioLevels(c.path.string(), c.window);
    ASSERT_FALSE(levels);
    EXPECT_EQ(levels.error().code, c.code);
    EXPECT_TRUE(levels.error().message.starts_with(c.message_start)) << levels.error().message;
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
