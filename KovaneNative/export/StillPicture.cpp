/*
 * Turns an image file into one picture of exactly the render size. The image is loaded, converted,
 * cropped if it fills, then either scaled straight to the output or placed on a canvas by the
 * compositor. An unreadable image is an error, but a failed conversion or canvas gives a black
 * picture instead.
 */
#include "export/StillPicture.h"

#include <cmath>
#include <filesystem>

#include "bridge/Log.h"
#include "platform/draw/PictureLoading.h"
#include "platform/ffmpeg/FrameScaling.h"
#include "render/CanvasOps.h"
#include "render/FrameLayout.h"
#include "render/Ticks.h"

namespace kovane::native {
namespace {

// Returns null when the allocation fails, so even this fallback can leave the caller without a
// picture.
std::shared_ptr<ffmpeg::Picture> blackPicture(int width, int height, bool alpha) {
  auto picture = ffmpeg::allocatePicture(width, height, alpha);
  if (picture) render::fillBlack(picture->view());
  return picture;
}

}  // namespace

CropBox centredCrop(double w, double h, double aspect) {
  const auto whole = CropBox{0, 0, static_cast<int>(w), static_cast<int>(h)};
  if (!(w > 0) || !(h > 0) || !(aspect > 0)) return whole;
  // Too wide, so the sides are cut: 1920 x 1080 at aspect 1 keeps a width of 1080 starting at x =
  // (1920 - 1080) / 2 = 420.
  if (w / h > aspect) {
    const double width = render::roundHalfAway(aspect * h);
    return {static_cast<int>(render::roundHalfAway((w - width) * 0.5)), 0, static_cast<int>(width),
            static_cast<int>(h)};
  }
  // Too tall or already right, so the height follows from the width: 1000 x 2000 at aspect 2 keeps
  // 500 rows starting at y = 750.
  const double height = render::roundHalfAway(w / aspect);
  return {0, static_cast<int>(render::roundHalfAway((h - height) * 0.5)), static_cast<int>(w),
          static_cast<int>(height)};
}

NativeResult<std::shared_ptr<ffmpeg::Picture>> renderStill(const std::string& path, FrameImageFit fit,
                                                           const std::optional<ExportFrame>& frame,
                                                           render::FrameCompositor& compositor,
                                                           const StillPlace& place) {
  const int renderWidth = static_cast<int>(place.renderWidth);
  const int renderHeight = static_cast<int>(place.renderHeight);
  const bool alpha = frame && frame->background.kind == FrameBackground::Kind::transparent;
  // The load is given fill whatever the still's own fit is; that fit takes effect later, in the
  // crop.
  auto image = draw::loadDownsampledPicture(path, false, FrameImageFit::fill, place.renderWidth, place.renderHeight);
  if (!image || image->width < 1 || image->height < 1) {
    Log::media().error("a still in the project couldn't be read: {}", image ? "it has no size" : image.error().message);
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The still \u201c" +
                                                                    std::filesystem::path(path).filename().string() +
                                                                    "\u201d couldn't be read. Choose it again."));
  }
  ffmpeg::FrameScaler scaler;
  auto source = ffmpeg::allocatePicture(image->width, image->height, false);
  if (!source || !scaler.fromArgb(image->pixels.data(), image->width, image->height, source->view())) {
    return blackPicture(renderWidth, renderHeight, alpha);
  }
  const double baseAspect = place.baseHeight >= 1 ? place.baseWidth / place.baseHeight : place.baseWidth;
  CropBox crop{0, 0, image->width, image->height};
  if (fit == FrameImageFit::fill) crop = centredCrop(image->width, image->height, baseAspect);
  const double w = crop.width;
  const double h = crop.height;
  const double r = place.renderWidth / std::max(place.renderHeight, 1.0);
  const ffmpeg::PixelRect from{crop.x, crop.y, crop.width, crop.height};

  auto out = ffmpeg::allocatePicture(renderWidth, renderHeight, alpha);
  if (!out) return nullptr;
  // Without a frame, a still of nearly the render's shape fills the picture.
  if (!frame && std::abs(w / std::max(h, 1.0) - r) / r < 0.005) {
    scaler.scale(source->view(), from, out->view(), {0, 0, renderWidth, renderHeight});
    return out;
  }
  ExportFrame own;
  if (frame) {
    // The project's frame is copied because the still changes it: the device goes, and the aspect
    // is fixed to the render's when a device had been set or when an uncropped still differs in
    // size from the first recording. A filling still counts as the same size, since it was cropped
    // to that shape.
    own = *frame;
    own.device.reset();
    const bool sameSize = fit == FrameImageFit::fill ? true : (w == place.baseWidth && h == place.baseHeight);
    if (frame->device || !sameSize) own.aspect = r;
  } else {
    // With no frame to follow, the still lies on a black canvas of the render's shape.
    own.background.kind = FrameBackground::Kind::solid;
    own.background.color = "#000000";
    own.aspect = r;
  }
  const render::FrameLayout layout = render::frameLayout(w, h, own);
  const int canvasWidth = static_cast<int>(layout.canvasWidth);
  const int canvasHeight = static_cast<int>(layout.canvasHeight);
  // A canvas that already has the render's size is the output itself, which saves the last
  // scaling; otherwise the still is composed apart and scaled into the output below.
  auto canvas = canvasWidth == renderWidth && canvasHeight == renderHeight
                    ? out
                    : ffmpeg::allocatePicture(canvasWidth, canvasHeight, alpha);
  if (!canvas) return blackPicture(renderWidth, renderHeight, alpha);
  compositor.place(scaler, source->view(), from, own, layout, canvas->view());
  if (canvas != out) {
    const render::YuvImage view = canvas->view();
    scaler.scale(view, {0, 0, view.width, view.height}, out->view(), {0, 0, renderWidth, renderHeight});
  }
  return out;
}

}  // namespace kovane::native
