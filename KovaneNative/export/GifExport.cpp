#include "export/GifExport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/GifPasses.h"
#include "render/GifFrameTimes.h"
#include "render/Ticks.h"

namespace kovane::native {
namespace {

constexpr double kLongestSeconds = 120.5;
constexpr std::int64_t kMostFrames = 2410;  // 120.5 s at 20 frames a second
// Frames kept between the two passes, in bytes (about 150 frames of 960 x 540); a longer GIF is
// rendered a second time instead.
constexpr std::size_t kKeptBytes = std::size_t{320} << 20;

NativeError gifFailed(std::string message) {
  return NativeError(ErrorCode::exportFailed, std::move(message));
}

}  // namespace

GifSettings gifSettings(std::optional<std::int64_t> fps, std::optional<std::int64_t> maxWidth) {
  GifSettings settings;
  if (fps && (*fps == 10 || *fps == 15 || *fps == 20)) settings.fps = static_cast<int>(*fps);
  if (maxWidth && (*maxWidth == 480 || *maxWidth == 720 || *maxWidth == 960 || *maxWidth == 1280)) {
    settings.maxWidth = static_cast<int>(*maxWidth);
  }
  return settings;
}

PictureSize gifSize(PictureSize picture, int maxWidth) {
  // A GIF's sides need not be even: a picture within the caps keeps every column and row, and a
  // larger one is scaled to fit them, never past them.
  const double width = std::max(picture.width, 1);
  const double height = std::max(picture.height, 1);
  const double scale = std::min({1.0, maxWidth / width, 4.0 * maxWidth / height});
  const auto side = [scale](double length) { return std::max(1, static_cast<int>(std::floor(length * scale + 1e-6))); };
  return {side(width), side(height)};
}

NativeStatus writeGif(ExportJob& job, const render::ExportSource& source, GifSettings settings,
                      std::size_t keptBytesLimit) {
  const double duration = source.durationSeconds();
  if (!(duration > 0)) return std::unexpected(gifFailed("There's nothing to turn into a GIF"));
  if (duration > kLongestSeconds) {
    return std::unexpected(
        gifFailed("GIFs are limited to 120 seconds. Trim the recording in the editor, then export a GIF."));
  }
  const PictureSize size = gifSize({source.renderWidth(), source.renderHeight()}, settings.maxWidth);
  std::vector<double> times;
  for (std::int64_t tick : render::gifFrameTimes(settings.fps, 0, duration, kMostFrames)) {
    times.push_back(render::ticksToSeconds(tick));
  }
  GifPasses passes;
  passes.size = size;
  passes.fps = settings.fps;
  passes.frames = static_cast<std::int64_t>(times.size());
  passes.keptBytesLimit = keptBytesLimit;
  passes.open = [&]() {
    // Frames at the render's own size: they are scaled straight into the GIF's colours.
    render::FrameSource::Options options;
    options.clock.times = times;
    options.markRepeats = true;
    return source.frames(std::move(options));
  };
  return writeGifFrames(job, passes);
}

}  // namespace kovane::native
