#include "platform/ffmpeg/SoundLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ffmpeg/SoundMix.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kRate = 16000;

double levelOf(double sumOfSquares, std::size_t count) {
  const double rms = count == 0 ? 0 : std::sqrt(sumOfSquares / static_cast<double>(count));
  const double level = (rms > 0 && std::isfinite(rms)) ? std::max(20 * std::log10(rms), -120.0) : -120.0;
  return std::round(level * 10) / 10;
}

}  // namespace

NativeResult<render::MeasuredLevels> readAudioLevels(const std::filesystem::path& path, double windowSeconds) {
  // Measured at the sound's own rate: a resampler's filter rings ahead of a loud onset and would
  // lift the silent windows before it.
  auto mix = SoundMix::open(path, 0);
  if (!mix) return fail(ErrorCode::ioError, "The audio could not be read: " + mix.error().message);
  if ((*mix)->streamCount() == 0) return fail(ErrorCode::notSupported, "This recording has no audio");
  if (!(*mix)->openDecoders()) return fail(ErrorCode::internal, "The audio tracks could not be read together");

  const auto window = static_cast<std::int64_t>(std::max(1.0, std::round(windowSeconds * kRate)));
  const std::int64_t rate = (*mix)->rate();
  render::MeasuredLevels result;
  result.windowSeconds = static_cast<double>(window) / kRate;
  // Window k holds the samples from round(k × window × rate / 16000) on.
  const auto boundary = [&](std::int64_t k) { return (k * window * rate + kRate / 2) / kRate; };
  double sum = 0;
  std::size_t filled = 0;
  std::int64_t position = 0;
  std::int64_t next = boundary(1);
  auto ran = (*mix)->run([&](const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      sum += static_cast<double>(samples[i]) * samples[i];
      ++filled;
      if (++position == next) {
        result.levelsDb.push_back(levelOf(sum, filled));
        sum = 0;
        filled = 0;
        next = boundary(static_cast<std::int64_t>(result.levelsDb.size()) + 1);
      }
    }
    return true;
  });
  if (!ran) return fail(ErrorCode::ioError, "The audio could not be read: " + ran.error().message);
  // The last, shorter window counts too.
  if (filled > 0) result.levelsDb.push_back(levelOf(sum, filled));
  return result;
}

}  // namespace kovane::native::ffmpeg
