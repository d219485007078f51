/*
 * Burns the camera into recorded frames. The pipeline checks its switch, takes the feed's newest
 * fresh picture and hands it to the compositor, which scales it once into `scaled_`, then blends
 * the border and the masked picture into the frame in place. Mask and border depend only on
 * settings and frame size, so they are prepared once in the constructor; the scaled picture is
 * kept until a different camera picture arrives.
 */
#include "capture/CameraOverlay.h"

#include <algorithm>
#include <cstring>

#include "bridge/Log.h"
#include "platform/draw/OverlayShapes.h"
#include "platform/ffmpeg/PictureScaler.h"

namespace kovane::native {
namespace {

// When the camera stalls for longer than this, the overlay disappears, border included, instead of
// showing a frozen picture.
constexpr double kFreshSeconds = 1.0;

// The camera picture through the mask over the frame.
void blendMasked(const BgraView& frame, const BgraBuffer& camera, int x0, int y0, const render::Coverage& mask) {
  // The mask's coordinates also index the camera picture, so both must have the same size. Rows
  // and columns that fall outside the frame are skipped one by one, which lets the overlay hang
  // over an edge.
  for (int y = 0; y < mask.height; ++y) {
    const int fy = y0 + y;
    if (fy < 0 || fy >= frame.height) continue;
    std::uint8_t* out = frame.data + static_cast<std::ptrdiff_t>(fy) * frame.stride;
    const std::uint8_t* in = camera.pixels.data() + static_cast<std::size_t>(y) * camera.stride;
    const std::uint8_t* m = mask.alpha.data() + static_cast<std::size_t>(y) * mask.width;
    for (int x = 0; x < mask.width; ++x) {
      const int fx = x0 + x;
      if (fx < 0 || fx >= frame.width || m[x] == 0) continue;
      std::uint8_t* o = out + fx * 4;
      const std::uint8_t* c = in + x * 4;
      // Fully covered pixels need no arithmetic. Three bytes are copied, so the frame's padding
      // byte stays as it was.
      if (m[x] == 255) {
        std::memcpy(o, c, 3);
        continue;
      }
      const int a = m[x];
      // Adding 127 rounds to the nearest value instead of down: camera 201 over frame 100 at
      // coverage 128 gives 38428 / 255, about 150.7, and is stored as 151.
      for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>((c[k] * a + o[k] * (255 - a) + 127) / 255);
    }
  }
}

}  // namespace

NativeResult<std::unique_ptr<OverlayCompositor>> OverlayCompositor::make(int width, int height,
                                                                         const CameraOverlaySettings& settings) {
  // Checked before construction, because the constructor derives the geometry from this size and
  // has no way to return an error.
  if (width <= 0 || height <= 0) {
    return fail(ErrorCode::encoderInitializationFailed,
                "Could not allocate frame buffers for the webcam overlay (-6661)");
  }
  std::unique_ptr<OverlayCompositor> compositor(new OverlayCompositor(width, height, settings));
  return compositor;
}

OverlayCompositor::OverlayCompositor(int width, int height, const CameraOverlaySettings& settings)
    : width_(width),
      height_(height),
      settings_(settings),
      geometry_(overlayGeometry(width, height, settings.position, settings.shape, settings.size)),
      scaler_(std::make_unique<ffmpeg::PictureScaler>()) {
  const int w = static_cast<int>(geometry_.rect.width);
  const int h = static_cast<int>(geometry_.rect.height);
  mask_ = draw::overlayMask(settings.shape, w, h, geometry_.cornerRadius);
  border_ = draw::overlayBorder(settings.shape, w, h, geometry_.borderWidth);
  // The camera covers the border wherever its mask is whole, so only the outer band is blended.
  const int b = geometry_.borderWidth;
  // Mask pixel (x, y) lies at (x + b, y + b) in the border: with a width of 4, the mask's first
  // pixel is the border's (4, 4). Pixels with partial coverage keep their border, so the camera's
  // soft edge blends into it and not into the screen behind.
  for (int y = 0; y < mask_.height && !border_.empty(); ++y) {
    for (int x = 0; x < mask_.width; ++x) {
      if (mask_.at(x, y) == 255) border_.pixels[static_cast<std::size_t>(y + b) * border_.width + x + b] = 0;
    }
  }
  // Rows are packed without a gap; the mirroring in scale relies on this when it steps by width
  // alone.
  scaled_ = BgraBuffer{w, h, w * 4, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4), {}};
}

// Gives the total at the end, as scale warns only about the first unreadable picture.
OverlayCompositor::~OverlayCompositor() {
  if (unreadable_ > 0) Log::capture().warning("{} camera pictures could not be read for the overlay", unreadable_);
}

bool OverlayCompositor::scale(const CameraFrame& camera) {
  // The address alone is not enough, since a new picture may be allocated where a released one
  // lay; the sequence tells them apart. The stored pointer is only compared, never followed, so it
  // may outlive its picture. A failed result is remembered as well, so one bad picture is counted
  // once however many frames ask for it.
  if (&camera == scaledFrame_ && camera.sequence == scaledSequence_) return scaledOk_;
  scaledFrame_ = &camera;
  scaledSequence_ = camera.sequence;
  // Cuts the camera to the overlay's proportions first, so that scaling to the full buffer does
  // not distort it.
  const Rect crop = aspectFillCrop(camera.width, camera.height, geometry_.rect.width / geometry_.rect.height);
  scaledOk_ = scaled_.width > 0 &&
              scaler_->draw(camera.view(), crop, scaled_.view(), {0, 0, double(scaled_.width), double(scaled_.height)});
  if (!scaledOk_) {
    if (unreadable_++ == 0) Log::capture().warning("a camera picture could not be read for the overlay");
    return false;
  }
  if (settings_.mirror) {
    // Each pixel is handled as one 32-bit unit, so reversing a row swaps whole pixels and keeps
    // the channel order inside them. This happens in the kept copy, once per camera picture.
    auto* pixels = reinterpret_cast<std::uint32_t*>(scaled_.pixels.data());
    for (int y = 0; y < scaled_.height; ++y) {
      std::reverse(pixels + static_cast<std::size_t>(y) * scaled_.width, pixels + (y + 1) * scaled_.width);
    }
  }
  return true;
}

void OverlayCompositor::drawOnto(const BgraView& frame, const CameraFrame* camera) {
  // A picture that cannot be scaled leaves out the border too, so no empty outline appears.
  if (camera == nullptr || !scale(*camera)) return;
  const int x = static_cast<int>(geometry_.topLeft.x);
  const int y = static_cast<int>(geometry_.topLeft.y);
  // The border goes first: the camera is then blended over its inner edge.
  if (!border_.empty()) render::blendSprite(frame, border_, x, y);
  blendMasked(frame, scaled_, x, y, mask_);
}

NativeResult<std::unique_ptr<CameraOverlayPipeline>> CameraOverlayPipeline::make(const CameraOverlaySettings& settings,
                                                                                 int width, int height,
                                                                                 bool preferFullHD) {
  // Made before the feed, so an unusable frame size fails without a camera being opened.
  auto compositor = OverlayCompositor::make(width, height, settings);
  if (!compositor) return std::unexpected(compositor.error());
  auto feed = CameraFeed::open(settings.cameraId, preferFullHD, false, false);
  if (!feed) return std::unexpected(feed.error());
  return std::unique_ptr<CameraOverlayPipeline>(
      new CameraOverlayPipeline(settings, std::move(*compositor), std::move(*feed)));
}

// The feed is owned from the call on: if the compositor cannot be made, it is destroyed, and
// thereby stopped, on return.
NativeResult<std::unique_ptr<CameraOverlayPipeline>> CameraOverlayPipeline::make(const CameraOverlaySettings& settings,
                                                                                 int width, int height,
                                                                                 std::unique_ptr<CameraFeed> feed) {
  auto compositor = OverlayCompositor::make(width, height, settings);
  if (!compositor) return std::unexpected(compositor.error());
  return std::unique_ptr<CameraOverlayPipeline>(
      new CameraOverlayPipeline(settings, std::move(*compositor), std::move(feed)));
}

CameraOverlayPipeline::CameraOverlayPipeline(CameraOverlaySettings settings,
                                             std::unique_ptr<OverlayCompositor> compositor,
                                             std::unique_ptr<CameraFeed> feed)
    : settings_(std::move(settings)), compositor_(std::move(compositor)), feed_(std::move(feed)) {}

void CameraOverlayPipeline::drawOnto(const BgraView& frame) {
  if (!visible()) return;
  // This reference keeps the picture alive while it is drawn, even if the stream's thread
  // publishes a newer one meanwhile. The switch was read before, so hiding the overlay during a
  // draw takes effect with the next frame.
  const auto camera = feed_->latestFrame(kFreshSeconds);
  compositor_->drawOnto(frame, camera.get());
}

bool CameraOverlayPipeline::setVisible(bool visible) {
  std::lock_guard guard(lock_);
  // Reading and writing in one locked step means that of two callers setting the same new value,
  // just one is told it changed.
  return std::exchange(visible_, visible) != visible;
}

bool CameraOverlayPipeline::visible() const {
  std::lock_guard guard(lock_);
  return visible_;
}

}  // namespace kovane::native
