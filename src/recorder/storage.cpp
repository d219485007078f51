/*
 * Works out the picture size, bitrate and bytes per minute of a recording, and grades free space
 * against them. The estimate scales the source, rounds to even sides, derives a bitrate, adds
 * sound and a camera track, and turns bits per second into bytes per minute. Byte totals saturate
 * instead of wrapping, so a huge need cannot look like a small one. Free space is measured apart
 * from this and passed in by the caller.
 */
#include "recorder/storage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recorder/recorder.h"
#include "settings/settings_store.h"
#include "storage/free_space.h"

namespace kovane::recorder {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr double kAudioBitsPerSecond = 192'000;
constexpr double kMinimumVideoBitsPerSecond = 1'000'000;
constexpr double kCameraTrackAddend = 6'220'800;

// Truncated, saturating at 0 and at the largest 64-bit value.
std::uint64_t truncate(double value) {
  // The negated test also catches NaN, which gives 0. The limit below becomes 2^64 as a double, so
  // whatever gets past it fits the cast.
  if (!(value > 0)) return 0;
  if (value >= 18'446'744'073'709'551'615.0) return kMax;
  return static_cast<std::uint64_t>(value);
}

// A rate in bits per second as bytes per minute with the container's overhead.
std::uint64_t per_minute(double bits_per_second) {
  // Each bit per second makes 60 × 0.125 × 1.03 = 7.725 bytes per minute, so 1,000,000 gives about
  // 7.7 million.
  return truncate(bits_per_second * 60 * 0.125 * 1.03);
}

// Rounded down, lowest bit cleared, never below 2.
std::uint32_t even(double value) {
  double floored = std::floor(value);
  // Clamped before the cast, because converting an out-of-range double to an integer is undefined.
  // 1081.9 becomes 1080 and 0.5 becomes 2.
  if (!(floored > 0)) floored = 0;
  if (floored > 4'294'967'295.0) floored = 4'294'967'295.0;
  const auto n = static_cast<std::uint32_t>(floored) & ~1u;
  return n < 3 ? 2 : n;
}

std::optional<double> target_height(RecordingResolution resolution) {
  switch (resolution) {
    case RecordingResolution::P720: return 720;
    case RecordingResolution::P1080: return 1080;
    case RecordingResolution::P1440: return 1440;
    case RecordingResolution::P2160: return 2160;
    // Without a target only the codec's bounds limit the size.
    case RecordingResolution::Auto: break;
  }
  return std::nullopt;
}

double bits_per_pixel(VideoQuality quality) {
  switch (quality) {
    case VideoQuality::Low: return 0.04;
    case VideoQuality::Medium: return 0.07;
    case VideoQuality::High: return 0.10;
    case VideoQuality::Maximum: return 0.16;
  }
  return 0.10;
}

// Dividing first finds an overflow before it happens; the factor must not be 0.
std::uint64_t saturating_times(std::uint64_t value, std::uint64_t factor) {
  return value > kMax / factor ? kMax : value * factor;
}

}  // namespace

RecordingEstimate storage_estimate(const RecordingConfig& config, std::uint32_t source_width,
                                   std::uint32_t source_height) {
  const double w = source_width < 3 ? 2 : source_width;
  const double h = source_height < 3 ? 2 : source_height;
  const bool portrait_device = config.source.type == CaptureSource::Type::Device && source_height > source_width;
  // A portrait device is measured by its width where other sources use their height.
  const double short_side = portrait_device ? w : h;

  double scale = 1;
  // This only shrinks: a source 1080 high asked for 2160 is not enlarged. A portrait device of
  // 1440 by 2880 at P720 gets 0.5 and becomes 720 by 1440.
  if (auto target = target_height(config.resolution); target && short_side > *target) scale = *target / short_side;
  const double bound_w = config.codec == VideoCodec::H264 ? 4096 : 8192;
  const double bound_h = config.codec == VideoCodec::H264 ? 2304 : 4320;
  if (portrait_device) {
    // The bounds are swapped because the long side is the height here. In the other branch, an
    // H.264 source of 8192 by 4320 gets 0.5 from its width and becomes 4096 by 2160.
    scale = std::min({scale, bound_w / h, bound_h / w});
  } else {
    scale = std::min({scale, bound_w / w, bound_h / h});
  }

  RecordingEstimate estimate;
  estimate.output_width = even(w * scale);
  estimate.output_height = even(h * scale);
  const double pixels_per_second =
      static_cast<double>(estimate.output_width) * estimate.output_height * static_cast<double>(config.fps);

  const bool prores = config.codec == VideoCodec::Prores422;
  // A given bitrate is taken without the minimum applied below; ProRes ignores it.
  if (!prores && config.bitrate_kbps) {
    estimate.bitrate = static_cast<std::uint64_t>(*config.bitrate_kbps) * 1000;
  } else {
    double factor = prores ? 2.36 : bits_per_pixel(config.quality);
    if (config.codec == VideoCodec::Hevc) factor *= 0.7;
    // 1920 by 1080 at 30 fps is 62,208,000 pixels per second: about 4.35 Mbit/s for H.264 at
    // medium quality, about 3.05 for HEVC.
    estimate.bitrate = std::max(truncate(pixels_per_second * factor), truncate(kMinimumVideoBitsPerSecond));
  }

  if (config.camera && config.camera->separate_track && is_screen_source(config.source)) {
    // Except for ProRes, the camera file is assumed to need the same bitrate as the screen.
    const double camera_rate = prores ? std::max(truncate(pixels_per_second * 0.2), std::uint64_t{20'000'000})
                                      : static_cast<double>(estimate.bitrate);
    estimate.camera_track_bytes_per_minute = per_minute(camera_rate + kCameraTrackAddend);
  }
  const int audio_sources = (config.system_audio ? 1 : 0) + (config.microphone ? 1 : 0);
  const std::uint64_t screen = per_minute(static_cast<double>(estimate.bitrate) + kAudioBitsPerSecond * audio_sources);
  // Compares with the room left below the maximum, so the sum cannot wrap.
  estimate.bytes_per_minute =
      screen > kMax - estimate.camera_track_bytes_per_minute ? kMax : screen + estimate.camera_track_bytes_per_minute;
  return estimate;
}

StorageLevel storage_level(std::uint64_t available, std::uint64_t bytes_per_minute) {
  // At a rate of 0 only the fixed floors count. Otherwise under 2 minutes of space is critical and
  // under 15 low: at 100 MB per minute, 150 MB free is critical. Critical is tested first, since
  // such a value would pass the low test too.
  const bool measured = bytes_per_minute > 0;
  if (available < kCriticalFloorBytes || (measured && available < saturating_times(bytes_per_minute, 2))) {
    return StorageLevel::Critical;
  }
  if (available < kLowFloorBytes || (measured && available < saturating_times(bytes_per_minute, 15))) {
    return StorageLevel::Low;
  }
  return StorageLevel::Ok;
}

AppResult<std::uint64_t> free_space_for_recording(const Core& core) {
  // A probe set on the recorder replaces both measurements.
  if (core.recorder && core.recorder->free_space_probe) return core.recorder->free_space_probe();
  auto sessions = storage::free_disk_space(core.paths.sessions_dir.string());
  if (!sessions) return std::unexpected(std::move(sessions.error()));
  auto recordings = storage::free_disk_space(settings::settings_snapshot(core).storage.recordings_dir);
  if (!recordings) return std::unexpected(std::move(recordings.error()));
  // The two folders may be on different disks, so the one with less room decides.
  return std::min(sessions->available_bytes, recordings->available_bytes);
}

}  // namespace kovane::recorder
