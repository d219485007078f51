/*
 * Checks the two calculations behind the recorder's disk space figures. storage_estimate() turns a
 * configuration and a source size into an output size, a video bitrate and bytes per minute;
 * storage_level() grades the free space against fixed floors and against those bytes per minute.
 * Both are driven by tables of worked cases and need neither a recorder nor a disk.
 */
#include "recorder/storage.h"

#include <gtest/gtest.h>

namespace kovane::recorder {
namespace {

// Turns bits per second into bytes per minute: 60 seconds, an eighth of a byte per bit and 3
// percent on top, about 7.725 in all.
constexpr double kM = 60 * 0.125 * 1.03;

// Drops the fraction, as the expected byte counts are whole and compared exactly.
std::uint64_t per_minute(double bits) {
  return static_cast<std::uint64_t>(bits * kM);
}

TEST(StorageEstimate, FollowsTheWorkedExamples) {
  struct Case {
    const char* name;
    CaptureSource source;
    std::uint32_t width, height;
    std::function<void(RecordingConfig&)> change;
    // Output sides are even and at least 2. The portrait device's 1170x2532 is scaled to a width
    // of 1080, which gives a height of 2337.2 and so 2336; a 1x0 source becomes 2x2.
    std::uint32_t out_w, out_h;
    std::uint64_t bitrate;
    // Worked out from the bitrate after its fraction is dropped, which is why the HEVC row casts
    // to an integer first.
    std::uint64_t bytes_per_minute;
  };
  const Case cases[] = {
      {"1080p display", CaptureSource::display(1), 1920, 1080, [](RecordingConfig&) {}, 1920, 1080,
       static_cast<std::uint64_t>(1920 * 1080 * 30 * 0.10), per_minute(1920 * 1080 * 30 * 0.10)},
      {"5K display bounded", CaptureSource::display(1), 5120, 2880,
       [](RecordingConfig& c) {
         // Auto still has an upper bound: 5120x2880 shrinks by 0.8 to 4096x2304.
         c.resolution = RecordingResolution::Auto;
         c.fps = 60;
       },
       4096, 2304, static_cast<std::uint64_t>(4096.0 * 2304 * 60 * 0.10), per_minute(4096.0 * 2304 * 60 * 0.10)},
      {"portrait device", CaptureSource::device("d"), 1170, 2532, [](RecordingConfig&) {}, 1080, 2336,
       static_cast<std::uint64_t>(1080.0 * 2336 * 30 * 0.10), per_minute(1080.0 * 2336 * 30 * 0.10)},
      {"ProRes ignores the bitrate", CaptureSource::display(1), 1920, 1080,
       [](RecordingConfig& c) {
         c.codec = VideoCodec::Prores422;
         // Has no effect with ProRes, whose rate is 2.36 bits per pixel and frame.
         c.bitrate_kbps = 8000;
       },
       1920, 1080, static_cast<std::uint64_t>(1920.0 * 1080 * 30 * 2.36), per_minute(1920.0 * 1080 * 30 * 2.36)},
      {"separate camera track", CaptureSource::display(1), 1920, 1080,
       [](RecordingConfig& c) {
         c.bitrate_kbps = 8000;
         // The reported bitrate stays at 8,000,000, but the bytes count that stream twice and add
         // 6,220,800, which is 1920 * 1080 * 30 * 0.10. The two parts are rounded down separately.
         c.camera = CameraOverlayConfig{.separate_track = true};
       },
       1920, 1080, 8'000'000, per_minute(8'000'000) + per_minute(8'000'000 + 6'220'800)},
      {"small window raised to the minimum", CaptureSource::window(1), 100, 100,
       [](RecordingConfig& c) {
         c.resolution = RecordingResolution::Auto;
         c.quality = VideoQuality::Low;
         // 100x100 at one frame a second is only 10,000 pixels a second, so the floor of 1,000,000
         // bits decides.
         c.fps = 1;
       },
       100, 100, 1'000'000, per_minute(1'000'000)},
      {"two sound sources", CaptureSource::display(1), 1920, 1080,
       [](RecordingConfig& c) {
         c.bitrate_kbps = 5000;
         // Each sound source adds 192,000 bits to the bytes per minute but not to the reported
         // bitrate.
         c.microphone = c.system_audio = true;
       },
       1920, 1080, 5'000'000, per_minute(5'000'000 + 2 * 192'000)},
      {"HEVC factor", CaptureSource::display(1), 1280, 720, [](RecordingConfig& c) { c.codec = VideoCodec::Hevc; },
       1280, 720, static_cast<std::uint64_t>(1280.0 * 720 * 30 * 0.10 * 0.7),
       per_minute(static_cast<double>(static_cast<std::uint64_t>(1280.0 * 720 * 30 * 0.10 * 0.7)))},
      {"tiny source", CaptureSource::display(1), 1, 0,
       [](RecordingConfig& c) { c.resolution = RecordingResolution::Auto; }, 2, 2, 1'000'000, per_minute(1'000'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConfig config;
    config.source = c.source;
    c.change(config);
    const auto estimate = storage_estimate(config, c.width, c.height);
    EXPECT_EQ(estimate.output_width, c.out_w);
    EXPECT_EQ(estimate.output_height, c.out_h);
    EXPECT_EQ(estimate.bitrate, c.bitrate);
    EXPECT_EQ(estimate.bytes_per_minute, c.bytes_per_minute);
  }
}

TEST(RecordingStorageLevel, UsesTheFloorsAndTheMinutesOfRecording) {
  struct Case {
    std::uint64_t available;
    // Zero leaves just the fixed floors in play, 536,870,912 and 5,368,709,120 bytes.
    std::uint64_t per_minute;
    StorageLevel level;
  };
  // Having exactly the floor counts as enough, one byte less does not. Above a floor the recording
  // rate can still lower the level: 536,870,912 bytes last 1.8 minutes at 300,000,000 a minute,
  // which is Critical, but 2.7 minutes at 200,000,000, which is Low.
  const Case cases[] = {
      {536'870'911, 0, StorageLevel::Critical},
      {536'870'912, 300'000'000, StorageLevel::Critical},
      {536'870'912, 200'000'000, StorageLevel::Low},
      {5'368'709'119, 0, StorageLevel::Low},
      {5'368'709'120, 0, StorageLevel::Ok},
      {10'000'000'000, 700'000'000, StorageLevel::Low},
      {~std::uint64_t{0}, ~std::uint64_t{0}, StorageLevel::Ok},  // the multiples saturate instead of wrapping
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    EXPECT_EQ(storage_level(c.available, c.per_minute), c.level);
  }
}

}  // namespace
}  // namespace kovane::recorder
