// The recording's writer: what it takes, what it drops and counts, how it ends the movie, and the
// loudest sounds mixed while recording, which a player decodes at or below -0.1 dBFS, also where
// each of them comes in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>
#include <tuple>

#include "capture/LiveSoundMix.h"
#include "capture/SessionTiming.h"
#include "capture/SoundPath.h"
#include "capture/VideoEncoder.h"
#include "host/database/temp_dir.h"
#include "native/child_process.h"
#include "native/loud_sounds.h"
#include "native/media_probe.h"
#include "platform/ffmpeg/IndexInPlace.h"
#include "platform/ffmpeg/MovieFrame.h"
#include "support/pace.h"

namespace kovane::native::capture {
namespace {

namespace fs = std::filesystem;
constexpr HostTime kSecond = kNanosPerSecond;

using kovane::testing::TempDir;

VideoEncoder::Settings settingsAt(const fs::path& path) {
  VideoEncoder::Settings s;
  s.url = path;
  s.width = 64;
  s.height = 48;
  s.fps = 30;
  s.bitrate = 200'000;
  s.soundInput = true;
  return s;
}

ffmpeg::FramePtr picture() {
  auto frame = ffmpeg::allocateFrame(ffmpeg::PixelLayout::yuv420p, 64, 48);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? 48 : 24;
    for (int y = 0; y < rows; ++y) {
      std::fill_n(ffmpeg::planeData(frame.get(), plane) + y * ffmpeg::planeStride(frame.get(), plane),
                  plane == 0 ? 64 : 32, plane == 0 ? 100 : 128);
    }
  }
  return frame;
}

// A started writer whose one sound track is a mix, checked as a recording's is.
std::unique_ptr<VideoEncoder> mixedEncoder(const fs::path& path) {
  auto settings = settingsAt(path);
  settings.soundMixed = true;
  auto encoder = VideoEncoder::create(settings);
  if (!encoder || !(*encoder)->start()) return nullptr;
  return std::move(*encoder);
}

// Appends and waits until the encoder's thread has taken it, so the next append finds room.
void appendSettled(VideoEncoder& encoder, std::optional<HostTime> time) {
  encoder.append(picture(), time);
  kovane::testing::wait_until([&] { return encoder.readyForMoreMediaData(); }, std::chrono::seconds(1));
}

TEST(VideoEncoder, CountsWhatItDropsAndEndsAtTheEndTime) {
  TempDir dir;
  const auto path = dir / "movie.mp4";
  auto encoder = VideoEncoder::create(settingsAt(path));
  ASSERT_TRUE(encoder) << encoder.error().message;
  EXPECT_FALSE(fs::exists(path));  // nothing on disk before start
  ASSERT_TRUE((*encoder)->start());
  const HostTime t0 = 100 * kSecond;
  std::vector<float> sound(480 * 2, 0.25f);

  // Sound before the first picture has no place in the movie.
  (*encoder)->appendSound(sound.data(), 480, 0);

  struct Step {
    std::optional<HostTime> time;
    std::uint64_t written;
    std::uint64_t dropped;
  };
  const Step steps[] = {
      {std::nullopt, 0, 0},       // no time: neither written nor counted
      {t0, 1, 0},                 // the first picture fixes time zero
      {t0, 1, 1},                 // the same time again: dropped
      {t0 - kSecond / 30, 1, 2},  // earlier: dropped
      {t0 + kSecond / 30, 2, 2},
  };
  for (const auto& step : steps) {
    appendSettled(**encoder, step.time);
    const auto counters = (*encoder)->counters();
    EXPECT_EQ(counters.framesWritten, step.written);
    EXPECT_EQ(counters.framesDropped, step.dropped);
  }
  EXPECT_EQ((*encoder)->sessionStart(), t0);

  const auto duration = (*encoder)->finish(t0 + kSecond);
  ASSERT_TRUE(duration) << duration.error().message;
  EXPECT_DOUBLE_EQ(*duration, 1.0);
  const auto probe = testing::probeMedia(path.string());
  EXPECT_NEAR(testing::probedDuration(probe), 1.0, 0.02);
  EXPECT_EQ(probe["streams"][0]["nb_frames"], "2");
  // The one sound track, silent, as long as the pictures.
  ASSERT_EQ(probe["streams"].size(), 2u);
  EXPECT_EQ(probe["streams"][1]["codec_type"], "audio");
  EXPECT_NEAR(std::stod(probe["streams"][1]["duration"].get<std::string>()), 1.0, 0.03);
  EXPECT_LT(testing::meanVolume(path, 0), -80);
}

// Screen pictures come as BGRA of their own size, their pixels held by the source until the
// converter is done with them; a finish right after the appends still writes every one it took.
TEST(VideoEncoder, BgraPicturesAreConvertedWrittenAndLetGo) {
  TempDir dir;
  const auto path = dir / "bgra.mp4";
  auto encoder = VideoEncoder::create(settingsAt(path));
  ASSERT_TRUE(encoder);
  ASSERT_TRUE((*encoder)->start());
  std::vector<std::uint8_t> pixels(32 * 24 * 4, 200);
  auto hold = std::make_shared<int>(0);
  const HostTime t0 = 7 * kSecond;
  for (int n = 0; n < 6; ++n) {
    (*encoder)->append(ffmpeg::bgraFrame({pixels.data(), 32 * 4, 32, 24}, hold), t0 + n * kSecond / 30);
  }
  const auto duration = (*encoder)->finish(t0 + kSecond / 2);
  ASSERT_TRUE(duration) << duration.error().message;
  EXPECT_EQ(hold.use_count(), 1);
  const auto counters = (*encoder)->counters();
  EXPECT_EQ(counters.framesWritten + counters.framesDropped, 6u);
  const auto probe = testing::probeMedia(path.string());
  EXPECT_EQ(probe["streams"][0]["nb_frames"], std::to_string(counters.framesWritten));
  EXPECT_EQ(probe["streams"][0]["width"], 64);
}

// Pictures come when the screen changes, not on a grid: each keeps the time it was taken at, and
// one that is not later than the last (in the movie's time scale) is a counted drop.
TEST(VideoEncoder, PicturesKeepTheTimesTheyWereTakenAt) {
  TempDir dir;
  const auto path = dir / "times.mp4";
  auto encoder = VideoEncoder::create(settingsAt(path));
  ASSERT_TRUE(encoder);
  ASSERT_TRUE((*encoder)->start());
  constexpr HostTime kMs = 1'000'000;
  const HostTime t0 = 50 * kSecond;
  struct Step {
    HostTime offset;
    bool kept;
  };
  const Step steps[] = {
      {0, true},
      {10 * kMs, true},
      {45 * kMs, true},
      {47 * kMs, true},
      {47 * kMs, false},           // the same time again
      {47 * kMs + 10'000, false},  // within the time scale's tick
      {30 * kMs, false},           // earlier than the last
      {130 * kMs, true},
      {131 * kMs, true},
      {400 * kMs, true},  // a still stretch, then a change
  };
  std::vector<double> kept;
  std::uint64_t dropped = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.offset);
    appendSettled(**encoder, t0 + step.offset);
    if (step.kept) kept.push_back(seconds(step.offset));
    if (!step.kept) ++dropped;
    EXPECT_EQ((*encoder)->counters().framesWritten, kept.size());
    EXPECT_EQ((*encoder)->counters().framesDropped, dropped);
  }
  ASSERT_TRUE((*encoder)->finish(t0 + kSecond / 2));
  const auto times = testing::shell("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" +
                                    path.string() + "'");
  std::istringstream lines(times);
  std::vector<double> written;
  for (std::string line; std::getline(lines, line);) written.push_back(std::stod(line));
  ASSERT_EQ(written.size(), kept.size()) << times;
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(written[i], kept[i], 0.0001) << i;
  // The time scale still tells the rate the movie was made at.
  const auto probe = testing::probeMedia(path.string(), "-select_streams v -show_entries stream=time_base");
  EXPECT_EQ(probe["streams"][0]["time_base"], "1/30000");
}

TEST(VideoEncoder, AnEndBeforeTheLastPictureEndsAtThePicture) {
  TempDir dir;
  auto encoder = VideoEncoder::create(settingsAt(dir / "m.mp4"));
  ASSERT_TRUE(encoder);
  ASSERT_TRUE((*encoder)->start());
  appendSettled(**encoder, 10 * kSecond);
  appendSettled(**encoder, 10 * kSecond + kSecond / 2);
  const auto duration = (*encoder)->finish(10 * kSecond + kSecond / 4);
  ASSERT_TRUE(duration);
  EXPECT_DOUBLE_EQ(*duration, 0.5);
}

TEST(VideoEncoder, WithoutPicturesTheFileIsDeleted) {
  TempDir dir;
  const auto path = dir / "empty.mp4";
  auto encoder = VideoEncoder::create(settingsAt(path));
  ASSERT_TRUE(encoder);
  ASSERT_TRUE((*encoder)->start());
  EXPECT_TRUE(fs::exists(path));
  const auto duration = (*encoder)->finish(5 * kSecond);
  ASSERT_FALSE(duration);
  EXPECT_EQ(duration.error().code, ErrorCode::recordingFailed);
  EXPECT_EQ(duration.error().message, "No video frames were captured");
  EXPECT_FALSE(fs::exists(path));
}

TEST(VideoEncoder, TheFirstWriterFailureIsReportedOnceAndEndsTheMovie) {
  TempDir dir;
  const auto path = dir / "full.mp4";
  // The file may not grow past 32 KiB, as on a disk that fills.
  const auto end = testing::inChild(
      [&] {
        auto settings = settingsAt(path);
        settings.width = 640;
        settings.height = 480;
        settings.bitrate = 8'000'000;
        auto encoder = VideoEncoder::create(settings);
        if (!encoder || !(*encoder)->start()) return 2;
        std::atomic<int> reports{0};
        std::string message;
        (*encoder)->setOnFailure([&](ErrorCode code, const std::string& text) {
          if (code == ErrorCode::recordingFailed) message = text;
          ++reports;
        });
        for (int n = 0; n < 150; ++n) {
          auto frame = ffmpeg::allocateFrame(ffmpeg::PixelLayout::yuv420p, 640, 480);
          for (int plane = 0; plane < 3; ++plane) {
            auto* data = ffmpeg::planeData(frame.get(), plane);
            for (int i = 0; i < ffmpeg::planeStride(frame.get(), plane) * (plane == 0 ? 480 : 240); ++i) {
              data[i] = static_cast<std::uint8_t>(rand());
            }
          }
          (*encoder)->append(std::move(frame), kSecond + n * kSecond / 30);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto finished = (*encoder)->finish(10 * kSecond);
        const bool ok = reports == 1 && message.starts_with("The writer failed while writing the picture: ") &&
                        !finished && finished.error().message == message;
        return ok ? 0 : 3;
      },
      // Past the room the movie keeps for its index, so the pictures are what runs into the limit.
      ffmpeg::kIndexRoomBytes + 32 * 1024);
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
}

// The system sound and the microphone as the sound server hands them over (20 ms blocks), mixed
// while recording and written with the pictures of three seconds. The microphone loses 100 ms on
// the way, as it now and then does: the system sound alone there is a mix's too.
TEST(VideoEncoder, TwoLoudSoundsMixedWhileRecordingDecodeAtOrBelowFullScale) {
  for (const auto& pair : testing::loudPairs(3)) {
    SCOPED_TRACE(pair.name);
    TempDir dir;
    const auto path = dir / "mixed.mp4";
    auto encoder = mixedEncoder(path);
    ASSERT_TRUE(encoder);
    const HostTime t0 = 10 * kSecond;
    appendSettled(*encoder, t0);
    LiveSoundMix mix([&](const float* samples, int frames, std::int64_t place) {
      encoder->appendSound(samples, frames, place * 1'000'000 / LiveSoundMix::kRate);
      // The encoder takes what it has room for: the test waits where the sound server would.
      for (int i = 0; i < 200 && !encoder->readyForMoreMediaData(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const int block = LiveSoundMix::kRate / 50;
    const auto frames = static_cast<int>(pair.first.size() / 2);
    for (int at = 0; at + block <= frames; at += block) {
      mix.add(AudioKind::systemAudio, pair.first.data() + static_cast<std::ptrdiff_t>(at) * 2, block, at);
      const bool lost = at >= LiveSoundMix::kRate * 3 / 2 && at < LiveSoundMix::kRate * 8 / 5;
      if (!lost) mix.add(AudioKind::microphone, pair.second.data() + static_cast<std::ptrdiff_t>(at) * 2, block, at);
      mix.handOn(at + block);
      if (at > 0 && at % LiveSoundMix::kRate == 0) appendSettled(*encoder, t0 + at / LiveSoundMix::kRate * kSecond);
    }
    mix.finish();
    ASSERT_TRUE(encoder->finish(t0 + 3 * kSecond));
    const double peak = testing::maxVolume(path, 0);
    EXPECT_LE(peak, -0.1);
    EXPECT_GT(peak, -4.5);  // still loud
  }
}

// Each sound comes in on its own: without a countdown both streams open with the recording and
// begin some milliseconds apart, after silence; or a second sound is switched on during a
// recording of one. The loudest pairs, as the sound server hands them over (20 ms blocks), through
// the recording's sound path and writer: what a player decodes stays at or below -0.1 dBFS from
// the first sound on, or, in a recording that began with one sound (which passes as it came), from
// where the second comes in.
TEST(VideoEncoder, ALoudMixDecodesAtOrBelowFullScaleWhereEachSoundComesIn) {
  constexpr int kRate = LiveSoundMix::kRate;
  struct Case {
    const char* name;
    bool bothRecorded;  // else the microphone is switched on as it comes in
    int firstAt;        // where each sound's first sample lies in the movie
    int secondAt;
  };
  const Case cases[] = {
      {"both recorded, the second 6 ms after the first", true, kRate / 2 + 333, kRate / 2 + 333 + 288},
      {"both recorded, the second 30 ms after the first", true, kRate / 2 + 333, kRate / 2 + 333 + 1440},
      {"both recorded, the second 80 ms after the first", true, kRate / 2 + 333, kRate / 2 + 333 + 3840},
      {"both recorded, the second a second after the first", true, kRate / 2 + 333, 3 * kRate / 2 + 611},
      {"the microphone switched on during a recording of system sound", false, 0, 3 * kRate / 2 + 611},
  };
  constexpr int kFrames = 3 * kRate;
  constexpr int kBlock = kRate / 50;
  auto pairs = testing::loudPairs(3);
  pairs.push_back({"two loud noises", testing::loudNoise(3, 0.9, 5), testing::loudNoise(3, 0.9, 6)});
  for (const auto& c : cases) {
    for (const auto& pair : pairs) {
      SCOPED_TRACE(std::string(c.name) + ": " + pair.name);
      TempDir dir;
      const auto path = dir / "mixed.mp4";
      auto encoder = mixedEncoder(path);
      ASSERT_TRUE(encoder);
      SessionTiming timing(true, c.bothRecorded);
      SoundPath sound(timing, *encoder);
      // The sounds' times are host times, as the sound server gives them, from the first picture.
      const HostTime t0 = hostNow();
      appendSettled(*encoder, t0);
      const auto timeOf = [&](int place) { return t0 + static_cast<HostTime>(place) * kNanosPerSecond / kRate; };
      for (int at = 0; at < kFrames; at += kBlock) {
        if (at + kBlock > c.secondAt && !timing.sound(AudioKind::microphone).active) {
          timing.setSound(AudioKind::microphone, {true, false});
        }
        for (const auto& [kind, samples, from] : {std::tuple{AudioKind::systemAudio, &pair.first, c.firstAt},
                                                  std::tuple{AudioKind::microphone, &pair.second, c.secondAt}}) {
          // Each sound's first block begins with its first sample.
          const int start = std::max(at, from);
          const int end = std::min(at + kBlock, kFrames);
          if (start >= end || !timing.sound(kind).active) continue;
          sound.take({samples->data() + static_cast<std::ptrdiff_t>(start - from) * 2, end - start, timeOf(start)},
                     kind);
        }
        sound.handOn(hostNow());
        // The encoder takes what it has room for: the test waits where the sound server would.
        kovane::testing::wait_until([&] { return encoder->readyForMoreMediaData(); }, std::chrono::seconds(1));
        if (at > 0 && at % kRate == 0) appendSettled(*encoder, timeOf(at));
      }
      sound.drain();
      ASSERT_TRUE(encoder->finish(timeOf(kFrames)));
      // A recording of one sound lets it through as it came until the second meets it: from the
      // AAC frame where that comes in.
      const double from = c.bothRecorded ? 0 : static_cast<double>(c.secondAt / 1024 * 1024) / kRate;
      const double peak = testing::maxVolume(path, 0, from);
      EXPECT_LE(peak, -0.1);
      EXPECT_GT(peak, -4.5);  // still loud
    }
  }
}

}  // namespace
}  // namespace kovane::native::capture
