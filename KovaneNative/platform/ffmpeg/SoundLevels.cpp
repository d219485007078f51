#include "platform/ffmpeg/SoundLevels.h"

#include <algorithm>
#include <cmath>

#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/SoundDecoding.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kRate = 16000;

double levelOf(const float* samples, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  const double rms = count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
  const double level = (rms > 0 && std::isfinite(rms)) ? std::max(20 * std::log10(rms), -120.0) : -120.0;
  return std::round(level * 10) / 10;
}

}  // namespace

NativeResult<render::MeasuredLevels> readAudioLevels(const std::filesystem::path& path, double windowSeconds) {
  auto probe = MediaInput::open(path);
  if (!probe) return fail(ErrorCode::ioError, "The audio could not be read: " + probe.error().message);
  const auto streams = (*probe)->info().audio.size();
  probe->reset();
  if (streams == 0) return fail(ErrorCode::notSupported, "This recording has no audio");
  std::vector<std::unique_ptr<SoundStreamReader>> readers;
  for (std::size_t i = 0; i < streams; ++i) {
    auto reader = SoundStreamReader::open(path, static_cast<int>(i), kRate, 1);
    if (!reader) return fail(ErrorCode::internal, "The audio tracks could not be read together");
    readers.push_back(std::move(*reader));
  }

  const auto n = static_cast<std::size_t>(std::max(1.0, std::round(windowSeconds * kRate)));
  render::MeasuredLevels result;
  result.windowSeconds = static_cast<double>(n) / kRate;
  // Whole windows at a time, a few seconds' worth per read.
  const std::size_t chunk = n * std::max<std::size_t>(1, 4 * kRate / n);
  std::vector<float> mix(chunk);
  std::vector<float> part(chunk);
  std::int64_t position = 0;
  while (true) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    std::int64_t end = 0;
    bool allEnded = true;
    for (auto& reader : readers) {
      auto read = reader->read(position, chunk, part.data());
      if (!read) return fail(ErrorCode::ioError, "The audio could not be read: " + read.error().message);
      for (std::size_t i = 0; i < chunk; ++i) mix[i] += part[i];
      if (auto e = reader->end()) {
        end = std::max(end, *e);
      } else {
        allEnded = false;
      }
    }
    // Past every stream's end only the last, shorter window is left.
    const std::int64_t available = allEnded
                                       ? std::clamp<std::int64_t>(end - position, 0, static_cast<std::int64_t>(chunk))
                                       : static_cast<std::int64_t>(chunk);
    for (std::int64_t at = 0; at < available; at += static_cast<std::int64_t>(n)) {
      const auto count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), available - at));
      result.levelsDb.push_back(levelOf(mix.data() + at, count));
    }
    position += static_cast<std::int64_t>(chunk);
    if (allEnded && position >= end) break;
  }
  return result;
}

}  // namespace kovane::native::ffmpeg
