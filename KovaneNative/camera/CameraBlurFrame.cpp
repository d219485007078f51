// camera_blur_frame: one frame of a camera track file with its background blurred, as a PNG.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>

#include "bridge/Base64.h"
#include "bridge/PathChecks.h"
#include "camera/BackgroundBlur.h"
#include "camera/CameraServices.h"
#include "platform/ffmpeg/MediaFile.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {

NativeResult<CameraBlurFrameResult> cameraBlurFrame(const CameraBlurFrameParams& params) {
  auto camera = validatedFileURL(params.cameraPath, "camera_path");
  if (!camera) return std::unexpected(camera.error());
  if (auto exists = ensureFileExists(*camera); !exists) return std::unexpected(exists.error());
  // A pipe or a device node would block the reader or stream from a device: only a file is read.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*camera, ec)) return fail(ErrorCode::ioError, "File does not exist");
  if (!std::isfinite(params.atSeconds) || params.atSeconds < 0) {
    return fail(ErrorCode::invalidRequest, "at_seconds must be zero or more");
  }
  const int largestWidth =
      params.maxWidth ? static_cast<int>(std::clamp<std::int64_t>(*params.maxWidth, 64, 1920)) : 640;
  auto segmenter = sharedPersonSegmenter();
  if (!segmenter) return std::unexpected(segmenter.error());

  // The time is held to the last frame by the reader (0.05 s before the end).
  auto frame = ffmpeg::extractFrame(*camera, params.atSeconds, largestWidth, largestWidth * 4);
  if (!frame) {
    // The reader's own reason, without its sentence around it.
    std::string reason = frame.error().message;
    for (std::string_view prefix : {"The video could not be read: ", "A frame could not be extracted: "}) {
      if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    }
    return fail(ErrorCode::ioError, "The camera frame couldn't be read: " + reason);
  }

  const BackgroundBlurRenderer renderer(params.blur, *segmenter);
  renderer.apply(frame->pixels.data(), frame->width, frame->height, frame->width * 3);

  auto png = image::encode(frame->view(), image::ImageKind::png);
  if (!png) return fail(ErrorCode::internal, "The camera frame couldn't be encoded");
  return CameraBlurFrameResult{base64Encode(*png), frame->width, frame->height};
}

}  // namespace kovane::native
