#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

extern "C" {
#include <libavutil/frame.h>
}

#include "media/MediaService.h"
#include "native/media_fixtures.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/SoundDecoding.h"
#include "platform/ffmpeg/SoundLevels.h"
#include "platform/ffmpeg/VideoDecoding.h"

namespace kovane::native {
namespace {

// Clips are made once for the suite: 2 s of 320x180 at 30 fps with a 1 kHz tone, and 2 s of
// sound that starts 1 s in.
class MediaDecoding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir();
    ASSERT_TRUE(testing::runFfmpeg(
        "-f lavfi -i testsrc2=size=320x180:rate=30 -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 2 "
        "-c:v libx264 -g 15 -pix_fmt yuv420p -c:a aac -shortest " +
        path("clip.mp4")));
    ASSERT_TRUE(
        testing::runFfmpeg("-f lavfi -i anullsrc=r=16000:cl=mono -f lavfi -i sine=frequency=500:r=16000 "
                           "-filter_complex \"[0]atrim=0:1[a];[1]atrim=0:1[b];[a][b]concat=n=2:v=0:a=1\" "
                           "-c:a pcm_s16le " +
                           path("late.wav")));
    ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i testsrc2=size=64x64:rate=10 -t 1 -c:v libx264 " + path("mute.mp4")));
    ASSERT_TRUE(testing::runFfmpeg(
        "-f lavfi -i testsrc2=size=320x180:rate=30 -t 2 -c:v libx264 -g 15 -pix_fmt yuv444p " + path("clip444.mp4")));
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string path(const std::string& name) { return (*dir_ / name).string(); }
  static testing::ScratchDir* dir_;
};
testing::ScratchDir* MediaDecoding::dir_ = nullptr;

TEST_F(MediaDecoding, ProbesStreamsThroughARegularFile) {
  auto info = ffmpeg::probeMediaInfo(path("clip.mp4"));
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info->video.size(), 1u);
  ASSERT_EQ(info->audio.size(), 1u);
  EXPECT_EQ(info->video[0].width, 320);
  EXPECT_NEAR(info->video[0].fps, 30, 1e-9);
  EXPECT_NEAR(info->video[0].duration, 2, 0.05);
  const auto fifo = *dir_ / "fifo.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ffmpeg::probeMediaInfo(fifo));  // refused at once, not waiting for a writer
  EXPECT_FALSE(ffmpeg::probeMediaInfo(path("missing.mp4")));
}

// 4:2:0 frames are handed over as decoded, others converted; a frame skipped over is decoded
// but never converted, and the one handed over is what a decoder opened at its time gives.
TEST_F(MediaDecoding, HandsOverTheLatestFrameAtOrBeforeATime) {
  struct Case {
    double asked;
    double frame;
  };
  // Forward, repeated (slowed), skipping (sped up), back (seek), far ahead (seek), past the end (held).
  const Case cases[] = {{0, 0},     {0.05, 1 / 30.0},    {0.05, 1 / 30.0}, {0.5, 0.5}, {0.2, 0.2},
                        {1.9, 1.9}, {1.0 / 30 * 3, 0.1}, {5, 59 / 30.0},   {-1, 0}};
  for (const char* clip : {"clip.mp4", "clip444.mp4"}) {
    SCOPED_TRACE(clip);
    auto decoder = ffmpeg::VideoStreamDecoder::open(path(clip), 0);
    ASSERT_TRUE(decoder) << decoder.error().message;
    ffmpeg::PictureRef before;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.asked);
      auto frame = (*decoder)->frameAt(c.asked);
      ASSERT_TRUE(frame) << frame.error().message;
      EXPECT_NEAR((*frame)->seconds(), c.frame, 1e-6);
      EXPECT_EQ((*frame)->view().width, 320);
      EXPECT_EQ((*frame)->frame()->format, AV_PIX_FMT_YUV420P);
      // The same frame asked again is the same picture, which tells the renderer it repeats.
      if (before && before->seconds() == (*frame)->seconds()) EXPECT_EQ(before.get(), frame->get());
      before = *frame;
      auto fresh = ffmpeg::VideoStreamDecoder::open(path(clip), 0);
      ASSERT_TRUE(fresh);
      auto alone = (*fresh)->frameAt(c.asked);
      ASSERT_TRUE(alone);
      EXPECT_TRUE(ffmpeg::samePixels(**frame, **alone));
    }
  }
}

TEST_F(MediaDecoding, ReadsSoundAtAPositionAndRetimesIt) {
  auto reader = ffmpeg::SoundStreamReader::open(path("clip.mp4"), 0, 48000, 2);
  ASSERT_TRUE(reader) << reader.error().message;
  std::vector<float> samples(4800 * 2);
  ASSERT_TRUE((*reader)->read(48000, 4800, samples.data()));
  double sum = 0;
  for (float s : samples) sum += s * s;
  EXPECT_NEAR(std::sqrt(sum / samples.size()), 0.125 / std::sqrt(2.0), 0.02);  // the lavfi sine is at 1/8
  ASSERT_TRUE((*reader)->read(96000 + 48000, 480, samples.data()));            // past the end: silence
  EXPECT_EQ(samples[0], 0.0f);

  auto tempo = ffmpeg::TempoStretch::make(2.0);
  ASSERT_TRUE(tempo);
  std::vector<float> in(48000 * 2, 0.1f);
  std::vector<float> out;
  ASSERT_TRUE((*tempo)->push(in.data(), 48000, out));
  ASSERT_TRUE((*tempo)->finish(out));
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 24000, 1200);
  EXPECT_TRUE(ffmpeg::TempoStretch::make(250));  // chained past atempo's own range
}

TEST_F(MediaDecoding, AudioLevelsPerWindow) {
  auto late = audioLevels(path("late.wav"), 0.25);
  ASSERT_TRUE(late) << late.error().message;
  ASSERT_EQ(late->levelsDb.size(), 8u);
  EXPECT_EQ(late->levelsDb[0], -120);
  EXPECT_EQ(late->levelsDb[3], -120);
  EXPECT_NEAR(late->levelsDb[5], -21.1, 0.3);  // a 1/8 sine: 20 log10(0.125 / sqrt 2)
  EXPECT_EQ(audioLevels(path("late.wav"), 0.0123)->windowSeconds, 197.0 / 16000);

  struct Case {
    std::string path;
    double window;
    NativeError error;
  };
  const Case cases[] = {
      {path("late.wav"), 0.009, {ErrorCode::invalidRequest, "window_seconds must be between 0.01 and 1"}},
      {"relative.wav", 1.01, {ErrorCode::invalidRequest, "window_seconds must be between 0.01 and 1"}},
      {path("mute.mp4"), 0.1, {ErrorCode::notSupported, "This recording has no audio"}},
      {path("missing.wav"), 0.1, {ErrorCode::ioError, "File does not exist"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(audioLevels(c.path, c.window).error(), c.error);
  }
}

}  // namespace
}  // namespace kovane::native
