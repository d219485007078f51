/*
 * Brings each kind of device picture to plane pointers, then crops, scales and converts it to BGRX
 * with one swscale call. JPEG data is decoded first; the raw formats are read where they lie. The
 * crop is made by moving the plane pointers, and the target place by offsetting the destination
 * pointer, so no picture is copied in between. State keeps the JPEG decoder and the scaler for the
 * next picture, and a decoded picture stays in its frame while draw reads it.
 */
#include "platform/ffmpeg/PictureScaler.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace kovane::native::ffmpeg {
namespace {

// The FFmpeg free functions take the address of a pointer so they can null it; in these deleters
// that is the parameter's own copy.
struct CodecClose {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// A picture as plane pointers, the form the scaler reads.
struct Planes {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  const std::uint8_t* data[4] = {};
  int linesize[4] = {};
  int width = 0;
  int height = 0;
};

int whole(double v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace

struct PictureScaler::State {
  std::unique_ptr<AVCodecContext, CodecClose> jpeg;
  std::unique_ptr<AVFrame, FrameFree> decoded{av_frame_alloc()};
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
  SwsContext* scaler = nullptr;

  ~State() { sws_freeContext(scaler); }

  // The planes in `out` point into `decoded`, so they hold only until the next picture is decoded.
  bool decodeJpeg(const RawPicture& picture, Planes& out) {
    // The decoder is opened at the first JPEG. If opening fails it is reset, so a half-made
    // context is not taken for a ready one next time.
    if (!jpeg) {
      const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
      if (codec == nullptr) return false;
      jpeg.reset(avcodec_alloc_context3(codec));
      if (!jpeg || avcodec_open2(jpeg.get(), codec, nullptr) < 0) {
        jpeg.reset();
        return false;
      }
    }
    if (!decoded || !packet) return false;
    // The packet points at the mapped buffer; the decoder copies what it keeps.
    packet->data = const_cast<std::uint8_t*>(picture.data);
    packet->size = static_cast<int>(picture.size);
    const int sent = avcodec_send_packet(jpeg.get(), packet.get());
    // The packet does not own these bytes and outlives the call, so it must not go on pointing at
    // the caller's buffer.
    packet->data = nullptr;
    packet->size = 0;
    if (sent < 0 || avcodec_receive_frame(jpeg.get(), decoded.get()) < 0) return false;
    out.format = static_cast<AVPixelFormat>(decoded->format);
    for (int i = 0; i < 4; ++i) {
      out.data[i] = decoded->data[i];
      out.linesize[i] = decoded->linesize[i];
    }
    out.width = decoded->width;
    out.height = decoded->height;
    return true;
  }
};

PictureScaler::PictureScaler() : state_(std::make_unique<State>()) {}
PictureScaler::~PictureScaler() = default;

bool PictureScaler::draw(const RawPicture& picture, const Rect& crop, native::BgraView target, const Rect& place) {
  Planes in;
  in.width = picture.width;
  in.height = picture.height;
  // The bytes that the raw format and stride call for. It stays 0 for JPEG, whose compressed size
  // says nothing about its dimensions.
  std::size_t needed = 0;
  switch (picture.format) {
    case RawPictureFormat::bgrx:
      in.format = AV_PIX_FMT_BGR0;
      in.data[0] = picture.data;
      in.linesize[0] = picture.stride > 0 ? picture.stride : picture.width * 4;
      needed = static_cast<std::size_t>(in.linesize[0]) * picture.height;
      break;
    case RawPictureFormat::yuyv:
      in.format = AV_PIX_FMT_YUYV422;
      in.data[0] = picture.data;
      in.linesize[0] = picture.stride > 0 ? picture.stride : picture.width * 2;
      needed = static_cast<std::size_t>(in.linesize[0]) * picture.height;
      break;
    case RawPictureFormat::nv12:
      in.format = AV_PIX_FMT_NV12;
      in.linesize[0] = in.linesize[1] = picture.stride > 0 ? picture.stride : picture.width;
      in.data[0] = picture.data;
      in.data[1] = picture.data + static_cast<std::size_t>(in.linesize[0]) * picture.height;
      // NV12 has a full plane of brightness and a half-height plane of colour: 1920 x 1080 with no
      // padding needs 1920 * 1080 * 3 / 2 = 3110400 bytes.
      needed = static_cast<std::size_t>(in.linesize[0]) * picture.height * 3 / 2;
      break;
    case RawPictureFormat::mjpeg:
      if (!state_->decodeJpeg(picture, in)) return false;
      break;
  }
  // A picture larger than any capture device sends is not read (a broken JPEG header says so).
  constexpr int kMaximumSide = 4096;
  if (in.width <= 0 || in.height <= 0 || in.width > kMaximumSide || in.height > kMaximumSide) return false;
  if (picture.size < needed) return false;

  // The crop, on the chroma grid of the picture's format.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(in.format);
  if (desc == nullptr) return false;
  const int alignX = 1 << desc->log2_chroma_w;
  const int alignY = 1 << desc->log2_chroma_h;
  // The corner is rounded down to a whole chroma sample, or colour would shift against brightness.
  // With chroma halved across, x 101 becomes 100; BGRX has a grid of 1 and keeps 101. The size is
  // clamped afterwards, because the room left depends on the rounded corner.
  int x0 = std::clamp(whole(crop.x), 0, in.width - 1) / alignX * alignX;
  int y0 = std::clamp(whole(crop.y), 0, in.height - 1) / alignY * alignY;
  const int cw = std::clamp(whole(crop.width), 1, in.width - x0);
  const int ch = std::clamp(whole(crop.height), 1, in.height - y0);
  const std::uint8_t* src[4] = {};
  int pixelSteps[4] = {};
  av_image_fill_max_pixsteps(pixelSteps, nullptr, desc);
  for (int plane = 0; plane < 4 && in.data[plane] != nullptr; ++plane) {
    // Chroma planes have their own, coarser coordinates. In NV12 a crop at 100, 50 starts in plane
    // 1 at row 25 and pair 50, which is byte 100 of that row.
    const bool chroma = plane == 1 || plane == 2;
    const int px = chroma ? x0 >> desc->log2_chroma_w : x0;
    const int py = chroma ? y0 >> desc->log2_chroma_h : y0;
    src[plane] = in.data[plane] + static_cast<std::ptrdiff_t>(py) * in.linesize[plane] + px * pixelSteps[plane];
  }

  const int dx = std::clamp(whole(place.x), 0, target.width);
  const int dy = std::clamp(whole(place.y), 0, target.height);
  // A place that runs over the edge is narrowed, and the whole crop is scaled into what is left: x
  // 1800 and width 200 in a target 1920 wide give 120. A place starting at the edge leaves 0 and
  // is refused below.
  const int dw = std::min(whole(place.width), target.width - dx);
  const int dh = std::min(whole(place.height), target.height - dy);
  if (dw < 1 || dh < 1) return false;

  // JPEG pictures use the full range under formats of their own; the scaler wants it said instead.
  AVPixelFormat format = in.format;
  bool fullRange = false;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P, fullRange = true; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P, fullRange = true; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P, fullRange = true; break;
    default: break;
  }
  // This returns the same scaler while sizes and formats stay the same, and otherwise frees it and
  // makes another. The result must be stored even when null, since the old pointer may no longer
  // be valid.
  state_->scaler = sws_getCachedContext(state_->scaler, cw, ch, format, dw, dh, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr);
  if (state_->scaler == nullptr) return false;
  if (fullRange) {
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // The two 1s mark source and target as full range; without this, JPEG brightness would be
    // stretched as if it ran from 16 to 235. Brightness 0 with contrast and saturation at 1 << 16
    // (1.0 in 16.16 fixed point) changes nothing else.
    sws_setColorspaceDetails(state_->scaler, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
  }
  std::uint8_t* dst[4] = {target.data + static_cast<std::ptrdiff_t>(dy) * target.stride + dx * 4};
  const int dstStride[4] = {target.stride};
  // sws_scale returns the number of rows written, so zero or a negative error both count as
  // failure.
  return sws_scale(state_->scaler, src, in.linesize, 0, ch, dst, dstStride) > 0;
}

}  // namespace kovane::native::ffmpeg
