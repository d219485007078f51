#include "export/GifExport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/MovieExport.h"
#include "platform/ffmpeg/GifEncoding.h"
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

NativeStatus writeGif(ExportJob& job, const render::ExportSource& source, GifSettings settings) {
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
  auto open = [&]() {
    // Frames at the render's own size: they are scaled straight into the GIF's colours.
    render::FrameSource::Options options;
    options.clock.times = times;
    return source.frames(std::move(options));
  };
  auto frames = open();
  if (!frames) return std::unexpected(gifFailed("The input has no video track"));
  auto detach = [&](NativeError error) -> NativeStatus {
    job.detach();
    return std::unexpected(std::move(error));
  };

  // Pass 1: the palette, keeping the frames while they fit the budget.
  auto palette = ffmpeg::GifPalette::open(size.width, size.height);
  if (!palette) return std::unexpected(palette.error());
  if (!job.attach([f = frames.get()] { f->cancel(); })) return std::unexpected(cancelledError());
  ffmpeg::GifColours colours(size.width, size.height);
  const std::size_t frameBytes = static_cast<std::size_t>(size.width) * size.height * 4;
  const bool keep = frameBytes * times.size() <= kKeptBytes;
  std::vector<ffmpeg::FramePtr> kept;
  // Rendering is most of the work: the first pass holds that share of the progress, the second
  // the rest (which renders again when the frames were not kept). Each pass reports at every
  // fifth frame, the first report 0.
  const double firstShare = keep ? 2.0 / 3.0 : 0.4;
  const auto count = static_cast<std::int64_t>(times.size());
  const auto frameDone = [&](double from, double share, std::int64_t i) {
    if (i % 5 == 0) job.emitProgress(from + share * static_cast<double>(i) / static_cast<double>(count));
  };
  std::int64_t added = 0;
  auto convert = [&](const ffmpeg::Picture& picture) -> NativeResult<ffmpeg::FramePtr> {
    auto converted = colours.convert(picture.view());
    if (!converted) return std::unexpected(gifFailed("The GIF failed: out of memory"));
    return converted;
  };
  for (;;) {
    if (job.cancelled()) return detach(cancelledError());
    auto frame = frames->next();
    if (job.cancelled()) return detach(cancelledError());
    if (!frame)
      return detach(
          NativeError(ErrorCode::exportFailed, "A frame couldn't be read for the GIF: " + frame.error().message));
    if (!*frame) break;
    frameDone(0, firstShare, added);
    auto converted = convert(*(*frame)->picture);
    if (!converted) return detach(converted.error());
    if (auto ok = (*palette)->add(converted->get()); !ok) return detach(ok.error());
    if (keep) kept.push_back(std::move(*converted));
    ++added;
  }
  job.detach();
  auto chosen = (*palette)->finish();
  if (!chosen) return std::unexpected(chosen.error());

  // Pass 2: the frames mapped onto the palette.
  auto file = ffmpeg::GifFile::create(job.workingPath(), size.width, size.height, settings.fps, std::move(*chosen));
  if (!file) return std::unexpected(file.error());
  auto abandon = [&](NativeError error) -> NativeStatus {
    job.detach();
    (*file)->cancel();
    return std::unexpected(std::move(error));
  };
  if (!keep) {
    frames = open();
    if (!job.attach([f = frames.get()] { f->cancel(); })) return abandon(cancelledError());
  }
  for (std::int64_t i = 0; i < count; ++i) {
    if (job.cancelled()) return abandon(cancelledError());
    frameDone(firstShare, 1 - firstShare, i);
    ffmpeg::FramePtr picture;
    if (keep) {
      picture = std::move(kept[static_cast<std::size_t>(i)]);
    } else {
      auto frame = frames->next();
      if (job.cancelled()) return abandon(cancelledError());
      if (!frame)
        return abandon(
            NativeError(ErrorCode::exportFailed, "A frame couldn't be read for the GIF: " + frame.error().message));
      if (!*frame) return abandon(gifFailed("A frame couldn't be read for the GIF: the frame is missing"));
      auto converted = convert(*(*frame)->picture);
      if (!converted) return abandon(converted.error());
      picture = std::move(*converted);
    }
    if (auto written = (*file)->write(picture.get(), i); !written) return abandon(written.error());
    picture.reset();
  }
  job.detach();
  if (job.cancelled()) return abandon(cancelledError());
  if (auto finished = (*file)->finish(); !finished) return abandon(finished.error());
  return {};
}

}  // namespace kovane::native
