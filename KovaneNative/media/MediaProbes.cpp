#include "media/MediaService.h"

// Media probes and thumbnails of videos and images.

#include <cmath>

#include "bridge/PathChecks.h"
#include "bridge/StopTrace.h"
#include "media/MediaProbes.h"
#include "platform/draw/PictureLoading.h"
#include "platform/draw/PixbufFile.h"
#include "platform/ffmpeg/MediaFile.h"
#include "platform/image/AtomicWrite.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

constexpr int kThumbnailQuality = 85;

struct ThumbnailRequest {
  std::filesystem::path input;
  std::filesystem::path output;
  int maxWidth = 0;
};

// The path checks and the width range every thumbnail request runs first, in this order.
NativeResult<ThumbnailRequest> checkThumbnailRequest(const std::string& path, const std::string& outputPath,
                                                     std::optional<std::int64_t> maxWidth) {
  auto input = validatedFileURL(path, "path");
  if (!input) return std::unexpected(input.error());
  auto output = validatedFileURL(outputPath, "output_path");
  if (!output) return std::unexpected(output.error());
  if (auto exists = ensureFileExists(*input); !exists) return std::unexpected(exists.error());
  if (auto folder = requireOutputDirectory(*output); !folder) return std::unexpected(folder.error());
  const std::int64_t width = maxWidth.value_or(640);
  if (width < 1 || width > 8192) return fail(ErrorCode::invalidRequest, "max_width must be in 1...8192");
  return ThumbnailRequest{*input, *output, static_cast<int>(width)};
}

NativeResult<FileThumbnailResult> writeThumbnail(const image::RgbImage& picture, const std::filesystem::path& output) {
  auto jpeg = image::encode(picture.view(), image::ImageKind::jpeg, kThumbnailQuality);
  if (!jpeg) return std::unexpected(jpeg.error());
  if (auto written = image::writeFileAtomically(output, *jpeg); !written) return std::unexpected(written.error());
  return FileThumbnailResult{output.string(), picture.width, picture.height};
}

}  // namespace

int thumbnailPixelLimit(std::int64_t width, std::int64_t height, std::int64_t maxWidth) {
  if (width <= 0 || height <= 0) return static_cast<int>(maxWidth);
  const std::int64_t m = std::min(width, maxWidth);
  if (width >= height) return static_cast<int>(m);
  const double scaled = std::ceil(static_cast<double>(height) * static_cast<double>(m) / static_cast<double>(width));
  return static_cast<int>(std::min(static_cast<double>(height), scaled));
}

NativeResult<ProbeMediaResult> MediaService::probeMedia(const PathParams& params) {
  auto url = validatedFileURL(params.path, "path");
  if (!url) return std::unexpected(url.error());
  if (auto exists = ensureFileExists(*url); !exists) return std::unexpected(exists.error());
  ProbeMediaResult result;
  result.fileSize = fileSize(*url);
  auto facts = ffmpeg::probeMediaFile(*url);
  if (!facts) return std::unexpected(facts.error());
  result.durationSeconds = facts->durationSeconds;
  result.width = facts->width;
  result.height = facts->height;
  result.fps = facts->fps;
  result.codec = facts->codec;
  result.hasAudio = facts->hasAudio;
  result.playable = facts->playable;
  return result;
}

NativeResult<MediaDurationResult> MediaService::probeDuration(const PathParams& params) {
  auto url = validatedFileURL(params.path, "path");
  if (!url) return std::unexpected(url.error());
  if (auto exists = ensureFileExists(*url); !exists) return std::unexpected(exists.error());
  auto seconds = ffmpeg::probeMediaDuration(*url);
  if (!seconds) return std::unexpected(seconds.error());
  return MediaDurationResult{*seconds};
}

NativeResult<FileThumbnailResult> MediaService::generateThumbnail(const GenerateThumbnailParams& params) {
  auto request = checkThumbnailRequest(params.path, params.outputPath, params.maxWidth);
  if (!request) return std::unexpected(request.error());
  const double seconds = params.timeSeconds && std::isfinite(*params.timeSeconds) ? *params.timeSeconds : 0.0;
  auto frame = ffmpeg::extractFrame(request->input, seconds, request->maxWidth, 8 * request->maxWidth);
  if (!frame) return std::unexpected(frame.error());
  stopMark("thumbnail picture decoded");
  return writeThumbnail(*frame, request->output);
}

NativeResult<ImageSizeResult> MediaService::probeImage(const PathParams& params) {
  auto url = validatedFileURL(params.path, "path");
  if (!url) return std::unexpected(url.error());
  if (auto exists = ensureFileExists(*url); !exists) return std::unexpected(exists.error());
  // Measured by the reader that draws backgrounds and stills, so every kind it draws is measured.
  auto size = draw::measurePicture(*url);
  if (!size) return image::tooLargeOr(size.error(), NativeError(ErrorCode::ioError, "The image could not be read"));
  if (size->width <= 0 || size->height <= 0) return fail(ErrorCode::ioError, "The image has no size");
  return ImageSizeResult{size->width, size->height};
}

NativeResult<FileThumbnailResult> MediaService::imageThumbnail(const ImageThumbnailParams& params) {
  auto request = checkThumbnailRequest(params.path, params.outputPath, params.maxWidth);
  if (!request) return std::unexpected(request.error());
  auto info = image::readImageInfo(request->input);
  if (!info) return std::unexpected(info.error());
  const int limit = thumbnailPixelLimit(info->width, info->height, request->maxWidth);
  // The limit is the longest side; the decoder may shrink a JPEG on the way in.
  const int wantedWidth = info->width >= info->height || info->height <= 0
                              ? limit
                              : static_cast<int>(std::ceil(static_cast<double>(limit) * info->width / info->height));
  auto picture = image::decodeImageFile(request->input, wantedWidth);
  if (!picture) return std::unexpected(picture.error());
  const int longest = std::max(picture->width, picture->height);
  if (longest > limit) {
    // The longest side gets the limit exactly; the other is rounded down, so a portrait picture
    // never ends up a pixel wider than the width asked for.
    const bool landscape = picture->width >= picture->height;
    const auto shorter = [&](int side) {
      return std::max(1, static_cast<int>(static_cast<std::int64_t>(side) * limit / longest));
    };
    const int width = landscape ? limit : shorter(picture->width);
    const int height = landscape ? shorter(picture->height) : limit;
    auto scaled = ffmpeg::scaleRgb(*picture, width, height);
    if (!scaled) return std::unexpected(scaled.error());
    return writeThumbnail(*scaled, request->output);
  }
  return writeThumbnail(*picture, request->output);
}

// The picture, upright, as a PNG read as frame backgrounds and stills are: how a picture the web view
// cannot decode reaches the page, showing what an export draws.
NativeResult<FileThumbnailResult> MediaService::imageAsPng(const ImageAsPngParams& params) {
  auto request = checkThumbnailRequest(params.path, params.outputPath, std::nullopt);
  if (!request) return std::unexpected(request.error());
  if (params.maxSide && (*params.maxSide < 1 || *params.maxSide > 8192)) {
    return fail(ErrorCode::invalidRequest, "max_side must be in 1...8192");
  }
  auto picture = draw::loadPictureAsPng(request->input, static_cast<int>(params.maxSide.value_or(0)));
  if (!picture) {
    return image::tooLargeOr(
        picture.error(), NativeError(ErrorCode::ioError, "The image could not be read: " + picture.error().message));
  }
  if (auto written = image::writeFileAtomically(request->output, picture->png); !written)
    return std::unexpected(written.error());
  return FileThumbnailResult{request->output.string(), picture->width, picture->height};
}

NativeStatus MediaService::checkPicture(const PathParams& params) {
  auto url = validatedFileURL(params.path, "path");
  if (!url) return std::unexpected(url.error());
  if (auto exists = ensureFileExists(*url); !exists) return std::unexpected(exists.error());
  // Read by the exports' own reader, at a small size: every row is still decoded (a JPEG's at an
  // eighth of its size), so a file cut short fails here as it would in the export.
  auto picture = draw::loadDownsampledPicture(*url, false, FrameImageFit::fill, 64, 64);
  if (!picture) {
    return image::tooLargeOr(
        picture.error(), NativeError(ErrorCode::ioError, "The image could not be read: " + picture.error().message));
  }
  return {};
}

}  // namespace kovane::native
