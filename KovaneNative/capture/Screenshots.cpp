/*
 * Saves one picture of a source as an image file, and takes stills of a single source or of every
 * display. takeScreenshot checks the path and the format before it touches the screen, then uses
 * either a confirmed frozen screen cut to the area or a fresh grab, and passes the pixels to
 * writePicture. The frozen screen waits in a shared, locked store that holds at most one, and
 * looking for it uses it up.
 */
#include "capture/Screenshots.h"

// Screenshots, single pictures of a source and frozen screens.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bridge/PathChecks.h"
#include "capture/HostClock.h"
#include "platform/image/AtomicWrite.h"
#include "platform/image/ImageCodec.h"
#include "platform/x11/Grabber.h"
#include "platform/x11/Monitors.h"

namespace kovane::native {
namespace {

// How long a confirmed frozen screen may be used; one exactly 30 seconds old still counts. The age
// is taken against the host clock, so the time given to confirm must come from that clock.
constexpr double kConfirmedSeconds = 30;
// The lossy formats' quality, as the system's own screenshots use.
constexpr int kLossyQuality = 92;

image::ImageKind kindOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return image::ImageKind::png;
    case ImageFormat::jpeg: return image::ImageKind::jpeg;
    case ImageFormat::heic: return image::ImageKind::heic;
  }
  return image::ImageKind::png;
}

const char* upperName(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return "PNG";
    case ImageFormat::jpeg: return "JPEG";
    case ImageFormat::heic: return "HEIC";
  }
  return "";
}

// The machinery's own failures become ScreenshotFailed; a display, window or permission that is
// gone keeps its own code and words.
NativeError captureFailure(const NativeError& error) {
  switch (error.code) {
    case ErrorCode::screenPermissionDenied:
    case ErrorCode::displayUnavailable:
    case ErrorCode::windowUnavailable:
    case ErrorCode::invalidRequest: return error;
    default: return NativeError(ErrorCode::screenshotFailed, "Screenshot capture failed: " + error.message);
  }
}

// Errors from the resolution pass through as they are, since they already carry the words meant
// for the caller; only errors of the grab go through captureFailure.
NativeResult<image::BgraImage> grabSource(const CaptureSource& source, bool showCursor) {
  auto target = ScreenCaptureService::resolveTarget(source, false);
  if (!target) return std::unexpected(target.error());
  auto picture = source.type == CaptureSource::Type::window ? x11::grabWindow(source.windowId, showCursor)
                                                            : x11::grabArea(target->pixels, showCursor);
  if (!picture) return std::unexpected(captureFailure(picture.error()));
  return picture;
}

NativeResult<ScreenshotResult> writePicture(const image::BgraImage& picture, const std::filesystem::path& path,
                                            ImageFormat format) {
  // The view only points at the picture's pixels, so the picture must outlive the encoding. Rows
  // are taken as packed, four bytes a pixel, with the fourth ignored.
  const image::PixelView pixels{picture.pixels.data(), picture.width, picture.height,
                                static_cast<std::size_t>(picture.width) * 4, image::PixelFormat::bgrx};
  auto bytes = image::encode(pixels, kindOf(format), kLossyQuality);
  if (!bytes) {
    if (format == ImageFormat::heic)
      return fail(ErrorCode::notSupported, "HEIC encoding is not supported on this computer");
    return fail(ErrorCode::ioError, "Could not create image file");
  }
  // Never onto a file that appeared since the path was checked.
  if (auto written = image::writeFileAtomically(path, *bytes, files::AtTarget::keep); !written) {
    // An existing file is recognised by its message text, so the writer must go on reporting it
    // with this same constant.
    if (written.error().message == files::kOutputExists) return std::unexpected(written.error());
    return fail(ErrorCode::screenshotFailed, "Failed to write image file");
  }
  return ScreenshotResult{path.string(), picture.width, picture.height, fileSize(path)};
}

}  // namespace

FrozenScreenStore& FrozenScreenStore::shared() {
  static FrozenScreenStore* store = new FrozenScreenStore();
  return *store;
}

// Replaces any earlier confirmation, even one for another display.
void FrozenScreenStore::confirm(std::uint32_t displayId, const Rect& rect, FrozenScreen screen, double at) {
  std::lock_guard guard(lock_);
  confirmed_ = Confirmed{displayId, rect, std::move(screen), at};
}

void FrozenScreenStore::clear() {
  std::lock_guard guard(lock_);
  confirmed_.reset();
}

std::optional<FrozenScreen> FrozenScreenStore::takeConfirmed(std::uint32_t displayId, double now, const Rect& rect) {
  std::optional<Confirmed> taken;
  {
    std::lock_guard guard(lock_);
    // Empties the store before anything is compared, so a request for another display or area also
    // discards the picture. A picture that is refused is freed after the lock is released.
    taken.swap(confirmed_);
  }
  // The rectangle must equal the confirmed one exactly; one that merely lies inside it doesn't
  // match.
  if (!taken || taken->displayId != displayId || !(taken->rect == rect) || now - taken->at > kConfirmedSeconds) {
    return std::nullopt;
  }
  return std::move(taken->screen);
}

NativeResult<image::BgraImage> cropFrozen(const FrozenScreen& screen, const Rect& rect) {
  const auto refused = [] {
    return fail(ErrorCode::invalidRequest, "Area rect is empty or outside the display bounds");
  };
  const image::BgraImage& picture = screen.image;
  // Pixels per point are measured from the still itself, so the cut fits it even if the desktop's
  // scale has changed since. The lower bound of 1 prevents a division by zero.
  const double sx = picture.width / std::max(screen.pointWidth, 1.0);
  const double sy = picture.height / std::max(screen.pointHeight, 1.0);
  // A rectangle with a negative size covers the same ground as its mirror.
  const double x0 = std::min(rect.x, rect.x + rect.width);
  const double y0 = std::min(rect.y, rect.y + rect.height);
  const double x1 = std::max(rect.x, rect.x + rect.width);
  const double y1 = std::max(rect.y, rect.y + rect.height);
  // Has to come before the casts below, because converting NaN or a number out of range to an
  // integer is undefined.
  if (!ScreenCaptureService::areaWithinReach(rect)) return refused();
  // Rounds outwards, so pixels the area only partly covers are kept, and then clamps to the
  // picture. At 2 pixels a point, 10.3 to 20.3 becomes pixels 20 to 41, 21 wide, where
  // resolveTarget's rounding to the nearest gives 20.
  const double left = std::max(std::floor(x0 * sx), 0.0);
  const double top = std::max(std::floor(y0 * sy), 0.0);
  const double right = std::min(std::ceil(x1 * sx), double(picture.width));
  const double bottom = std::min(std::ceil(y1 * sy), double(picture.height));
  // The minimum here is 2 pixels, while resolveTarget asks for 2 points.
  if (right - left < 2 || bottom - top < 2) return refused();

  image::BgraImage out;
  out.width = static_cast<std::int32_t>(right - left);
  out.height = static_cast<std::int32_t>(bottom - top);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const auto rowBytes = static_cast<std::size_t>(out.width) * 4;
  for (std::int32_t y = 0; y < out.height; ++y) {
    // Widened to size_t before multiplying, so large pictures don't overflow an int. For a picture
    // 1920 wide with left 10 and top 2, the first row starts at 2 * 1920 * 4 + 40 = 15400.
    const auto from = (static_cast<std::size_t>(top) + y) * static_cast<std::size_t>(picture.width) * 4 +
                      static_cast<std::size_t>(left) * 4;
    std::memcpy(out.pixels.data() + y * rowBytes, picture.pixels.data() + from, rowBytes);
  }
  return out;
}

NativeResult<ScreenshotResult> ScreenCaptureService::takeScreenshot(const TakeScreenshotParams& params) {
  auto path = validatedFileURL(params.outputPath, "output_path");
  if (!path) return std::unexpected(path.error());
  if (auto valid = validateOutputURL(*path); !valid) return std::unexpected(valid.error());
  // Asked before the grab, and before a confirmed frozen screen is taken from the store, so an
  // unsupported format doesn't use it up.
  if (!image::canEncode(kindOf(params.format))) {
    return fail(ErrorCode::notSupported,
                std::string(upperName(params.format)) + " encoding is not supported on this computer");
  }

  auto& frozen = FrozenScreenStore::shared();
  const bool showCursor = params.showCursor.value_or(false);
  // A live request drops any confirmed screen, so a later area screenshot can't pick up the old
  // picture. Display and window requests that aren't live leave it in place.
  if (params.live.value_or(false)) {
    frozen.clear();
  } else if (params.source.type == CaptureSource::Type::area) {
    if (auto screen =
            frozen.takeConfirmed(params.source.displayId, capture::seconds(capture::hostNow()), params.source.rect)) {
      // A failed cut ends the request instead of falling back to the live screen, which may no
      // longer show what was confirmed. showCursor has no effect on this path, as the picture was
      // already taken.
      auto cut = cropFrozen(*screen, params.source.rect);
      if (!cut) return std::unexpected(cut.error());
      return writePicture(*cut, *path, params.format);
    }
  }
  auto picture = grabSource(params.source, showCursor);
  if (!picture) return std::unexpected(picture.error());
  return writePicture(*picture, *path, params.format);
}

NativeResult<CapturedImage> ScreenCaptureService::captureImage(const CaptureSource& source, bool showCursor) {
  return grabSource(source, showCursor);
}

NativeResult<FrozenScreens> ScreenCaptureService::freezeAllDisplays(bool showCursor) {
  if (auto access = x11::checkScreenAccess(); !access) return std::unexpected(access.error());
  auto monitors = x11::listMonitors();
  if (!monitors) return std::unexpected(monitors.error());
  const double scale = displayScale();
  FrozenScreens out;
  // Displays are grabbed one after another, so their pictures are not of the same instant. A
  // failure on one of them discards those already taken.
  for (const auto& monitor : *monitors) {
    // Own windows are left out of the picture, except the desktop cover.
    auto picture = x11::grabArea(monitor.bounds, showCursor);
    if (!picture) return std::unexpected(captureFailure(picture.error()));
    out[monitor.id] = FrozenScreen{std::move(*picture), monitor.bounds.width / scale, monitor.bounds.height / scale};
  }
  return out;
}

}  // namespace kovane::native
