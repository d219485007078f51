#include "platform/ffmpeg/FrameScaling.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/ImageScale.h"
#include "platform/image/AtomicWrite.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native::ffmpeg {
namespace {

int colorspaceOf(render::YuvMatrix matrix) {
  return matrix == render::YuvMatrix::bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

AVPixelFormat formatOf(const render::YuvImage& image) {
  return image.hasAlpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
}

// Plane pointers of a rectangle: luma at (x, y), chroma at (x / 2, y / 2).
void planesAt(const render::YuvImage& image, PixelRect r, std::uint8_t* planes[4], int strides[4]) {
  for (int i = 0; i < 4; ++i) {
    strides[i] = image.strides[i];
    if (image.planes[i] == nullptr) {
      planes[i] = nullptr;
      continue;
    }
    const bool chroma = i == 1 || i == 2;
    const int x = chroma ? r.x / 2 : r.x;
    const int y = chroma ? r.y / 2 : r.y;
    planes[i] = image.planes[i] + static_cast<std::ptrdiff_t>(y) * image.strides[i] + x;
  }
}

}  // namespace

namespace {

// A frame of the output format without planes yet.
AVFrame* outputFrame(int width, int height, bool alpha) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return nullptr;
  frame->format = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->color_trc = AVCOL_TRC_BT709;
  frame->color_range = AVCOL_RANGE_MPEG;
  return frame;
}

}  // namespace

std::shared_ptr<Picture> allocatePicture(int width, int height, bool alpha) {
  AVFrame* frame = outputFrame(width, height, alpha);
  if (frame == nullptr) return nullptr;
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return nullptr;
  }
  return std::make_shared<Picture>(frame, 0.0);
}

struct PicturePool::State {
  int width = 0;
  int height = 0;
  bool alpha = false;
  int linesizes[4] = {};
  std::size_t offsets[4] = {};
  AVBufferPool* buffers = nullptr;
};

PicturePool::PicturePool(int width, int height, bool alpha) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.width = width;
  s.height = height;
  s.alpha = alpha;
  const AVPixelFormat format = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
  // Rows padded to 128 bytes keep the half-width chroma rows on 64-byte boundaries too, as
  // av_frame_get_buffer aligns them for the SIMD code of swscale and the encoders.
  if (width <= 0 || height <= 0 || av_image_fill_linesizes(s.linesizes, format, (width + 127) & ~127) < 0) return;
  ptrdiff_t linesizes[4];
  for (int i = 0; i < 4; ++i) linesizes[i] = s.linesizes[i];
  std::size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, format, height, linesizes) < 0) return;
  std::size_t total = 0;
  for (int i = 0; i < 4; ++i) {
    s.offsets[i] = total;
    total += sizes[i];
  }
  // The same slack past the last row that av_frame_get_buffer leaves for SIMD reads.
  s.buffers = av_buffer_pool_init(total + 64 + 16, av_buffer_alloc);
}

PicturePool::~PicturePool() {
  // Frames still out keep the pool's memory until they are freed.
  av_buffer_pool_uninit(&state_->buffers);
}

std::shared_ptr<Picture> PicturePool::get() {
  const State& s = *state_;
  if (s.buffers == nullptr) return allocatePicture(s.width, s.height, s.alpha);
  AVFrame* frame = outputFrame(s.width, s.height, s.alpha);
  if (frame == nullptr) return nullptr;
  frame->buf[0] = av_buffer_pool_get(s.buffers);
  if (frame->buf[0] == nullptr) {
    av_frame_free(&frame);
    return nullptr;
  }
  const int planes = s.alpha ? 4 : 3;
  for (int i = 0; i < planes; ++i) {
    frame->data[i] = frame->buf[0]->data + s.offsets[i];
    frame->linesize[i] = s.linesizes[i];
  }
  frame->extended_data = frame->data;
  return std::make_shared<Picture>(frame, 0.0);
}

std::shared_ptr<Picture> withoutAlpha(const Picture& picture) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr || av_frame_ref(frame, picture.frame()) < 0) {
    av_frame_free(&frame);
    return nullptr;
  }
  if (frame->format == AV_PIX_FMT_YUVA420P) {
    // The first three planes of 4:2:0 with alpha are laid out as those of 4:2:0 without.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->data[3] = nullptr;
    frame->linesize[3] = 0;
  }
  return std::make_shared<Picture>(frame, picture.seconds());
}

std::shared_ptr<Picture> sharedPlanes(const Picture& picture) {
  const AVFrame* from = picture.frame();
  AVFrame* frame = outputFrame(from->width, from->height, false);
  if (frame == nullptr) return nullptr;
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    if (from->buf[i] != nullptr && (frame->buf[i] = av_buffer_ref(from->buf[i])) == nullptr) {
      av_frame_free(&frame);
      return nullptr;
    }
  }
  for (int i = 0; i < 3; ++i) {
    frame->data[i] = from->data[i];
    frame->linesize[i] = from->linesize[i];
  }
  frame->extended_data = frame->data;
  return std::make_shared<Picture>(frame, picture.seconds());
}

struct FrameScaler::State {
  SwsPtr scaler;
  SwsPtr argb;
};

FrameScaler::FrameScaler() : state_(std::make_unique<State>()) {}
FrameScaler::~FrameScaler() = default;

bool FrameScaler::scale(const render::YuvImage& source, PixelRect from, const render::YuvImage& destination,
                        PixelRect to) {
  if (from.empty() || to.empty()) return false;
  // Scaling keeps the alpha only when both sides have it.
  render::YuvImage src = source;
  if (!destination.hasAlpha) src.hasAlpha = false;
  // A full-range picture named as such when the scaler is made: otherwise a copy of the same size
  // takes the path that keeps the values and full range comes out read as limited range.
  const AVPixelFormat srcFormat = src.fullRange && !src.hasAlpha ? AV_PIX_FMT_YUVJ420P : formatOf(src);
  const AVPixelFormat dstFormat = src.hasAlpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
  // Exact rounding costs a third more time a frame; it is kept where an opaque alpha of 255 must
  // stay 255.
  const int rounding = src.hasAlpha ? SWS_ACCURATE_RND : 0;
  state_->scaler.reset(sws_getCachedContext(state_->scaler.release(), from.width, from.height, srcFormat, to.width,
                                            to.height, dstFormat, SWS_BICUBIC | rounding, nullptr, nullptr, nullptr));
  if (!state_->scaler) return false;
  const int* table = sws_getCoefficients(colorspaceOf(source.matrix));
  const int* dstTable = sws_getCoefficients(colorspaceOf(destination.matrix));
  sws_setColorspaceDetails(state_->scaler.get(), table, source.fullRange ? 1 : 0, dstTable,
                           destination.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
  std::uint8_t* srcPlanes[4];
  int srcStrides[4];
  std::uint8_t* dstPlanes[4];
  int dstStrides[4];
  planesAt(src, from, srcPlanes, srcStrides);
  planesAt(destination, to, dstPlanes, dstStrides);
  sws_scale(state_->scaler.get(), srcPlanes, srcStrides, 0, from.height, dstPlanes, dstStrides);
  if (destination.hasAlpha && !src.hasAlpha) {
    for (int y = to.y; y < to.y + to.height; ++y) {
      std::memset(destination.planes[3] + static_cast<std::ptrdiff_t>(y) * destination.strides[3] + to.x, 255,
                  static_cast<std::size_t>(to.width));
    }
  }
  return true;
}

bool FrameScaler::fromArgb(const std::uint32_t* pixels, int width, int height, const render::YuvImage& destination) {
  // Cairo's premultiplied ARGB words are BGRA bytes on a little-endian machine; swscale takes them
  // as straight alpha, which is right where the canvas is opaque and close enough under shadows.
  const AVPixelFormat dstFormat = formatOf(destination);
  state_->argb.reset(sws_getCachedContext(state_->argb.release(), width, height, AV_PIX_FMT_BGRA, width, height,
                                          dstFormat, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!state_->argb) return false;
  sws_setColorspaceDetails(state_->argb.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                           sws_getCoefficients(colorspaceOf(destination.matrix)), destination.fullRange ? 1 : 0, 0,
                           1 << 16, 1 << 16);
  const std::uint8_t* src[4] = {reinterpret_cast<const std::uint8_t*>(pixels), nullptr, nullptr, nullptr};
  const int srcStrides[4] = {width * 4, 0, 0, 0};
  std::uint8_t* dst[4];
  int dstStrides[4];
  planesAt(destination, {0, 0, width, height}, dst, dstStrides);
  sws_scale(state_->argb.get(), src, srcStrides, 0, height, dst, dstStrides);
  return true;
}

NativeResult<std::vector<std::uint8_t>> encodePng(const render::YuvImage& frame) {
  const AVPixelFormat target = frame.hasAlpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB24;
  SwsPtr scaler(sws_getContext(frame.width, frame.height, formatOf(frame), frame.width, frame.height, target,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  if (!scaler) return std::unexpected(NativeError::platform("cannot convert the frame"));
  sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colorspaceOf(frame.matrix)), frame.fullRange ? 1 : 0,
                           sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
  const int bytes = frame.hasAlpha ? 4 : 3;
  // Room past the end for swscale's block writes; the encoder reads only the picture.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(frame.width) * frame.height * bytes + kScaleSlack);
  std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
  const int dstStrides[4] = {frame.width * bytes, 0, 0, 0};
  std::uint8_t* src[4];
  int srcStrides[4];
  planesAt(frame, {0, 0, frame.width, frame.height}, src, srcStrides);
  sws_scale(scaler.get(), src, srcStrides, 0, frame.height, dst, dstStrides);
  const image::PixelView view{pixels.data(), frame.width, frame.height, static_cast<std::size_t>(frame.width) * bytes,
                              frame.hasAlpha ? image::PixelFormat::bgra : image::PixelFormat::rgb};
  return image::encode(view, image::ImageKind::png);
}

NativeStatus writePng(const render::YuvImage& frame, const std::filesystem::path& path) {
  auto encoded = encodePng(frame);
  if (!encoded) return std::unexpected(encoded.error());
  return image::writeFileAtomically(path, *encoded, files::AtTarget::replace);
}

}  // namespace kovane::native::ffmpeg
