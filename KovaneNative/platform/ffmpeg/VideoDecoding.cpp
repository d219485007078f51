#include "platform/ffmpeg/VideoDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/InputOpening.h"

namespace kovane::native::ffmpeg {
namespace {

// A frame earlier than the asked time by this much still counts as at it (times pass through
// floating-point sums on the way).
constexpr double kTolerance = 1e-6;
// Further ahead than this, seeking to the keyframe before is cheaper than decoding through.
constexpr double kSeekAhead = 1.0;

bool isPlanar420(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVA420P;
}

}  // namespace

Picture::Picture(AVFrame* frame, double seconds) : frame_(frame), seconds_(seconds) {}

Picture::~Picture() {
  av_frame_free(&frame_);
}

int Picture::width() const {
  return frame_->width;
}

int Picture::height() const {
  return frame_->height;
}

render::YuvImage Picture::view() const {
  render::YuvImage image;
  for (int i = 0; i < 4; ++i) {
    image.planes[i] = frame_->data[i];
    image.strides[i] = frame_->linesize[i];
  }
  image.width = frame_->width;
  image.height = frame_->height;
  image.hasAlpha = frame_->format == AV_PIX_FMT_YUVA420P;
  image.fullRange = frame_->format == AV_PIX_FMT_YUVJ420P || frame_->color_range == AVCOL_RANGE_JPEG;
  switch (frame_->colorspace) {
    case AVCOL_SPC_BT709: image.matrix = render::YuvMatrix::bt709; break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC: image.matrix = render::YuvMatrix::bt601; break;
    // Untagged video follows the usual rule: standard definition is BT.601, anything larger BT.709.
    default: image.matrix = frame_->height >= 720 ? render::YuvMatrix::bt709 : render::YuvMatrix::bt601; break;
  }
  return image;
}

bool samePixels(const Picture& a, const Picture& b) {
  const AVFrame* x = a.frame();
  const AVFrame* y = b.frame();
  if (x->format != y->format || x->width != y->width || x->height != y->height || x->color_range != y->color_range ||
      x->colorspace != y->colorspace) {
    return false;
  }
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(x->format));
  if (layout == nullptr) return false;
  for (int plane = 0; plane < 4 && x->data[plane] != nullptr; ++plane) {
    if (y->data[plane] == nullptr) return false;
    const bool chroma = plane == 1 || plane == 2;
    const int rows = chroma ? AV_CEIL_RSHIFT(x->height, layout->log2_chroma_h) : x->height;
    const int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(x->format), x->width, plane);
    if (bytes < 0) return false;
    for (int row = 0; row < rows; ++row) {
      if (std::memcmp(x->data[plane] + static_cast<std::ptrdiff_t>(row) * x->linesize[plane],
                      y->data[plane] + static_cast<std::ptrdiff_t>(row) * y->linesize[plane],
                      static_cast<std::size_t>(bytes)) != 0) {
        return false;
      }
    }
  }
  return true;
}

std::shared_ptr<Picture> copyPicture(const Picture& picture) {
  AVFrame* copy = av_frame_alloc();
  if (copy == nullptr) return nullptr;
  copy->format = picture.frame()->format;
  copy->width = picture.frame()->width;
  copy->height = picture.frame()->height;
  if (av_frame_get_buffer(copy, 0) < 0 || av_frame_copy(copy, picture.frame()) < 0 ||
      av_frame_copy_props(copy, picture.frame()) < 0) {
    av_frame_free(&copy);
    return nullptr;
  }
  return std::make_shared<Picture>(copy, picture.seconds());
}

bool copyPictureInto(const Picture& picture, std::shared_ptr<Picture>& into) {
  const AVFrame* from = picture.frame();
  if (into && into.use_count() == 1) {
    AVFrame* to = into->frame();
    if (to->format == from->format && to->width == from->width && to->height == from->height &&
        av_frame_is_writable(to) != 0 && av_frame_copy(to, from) >= 0 && av_frame_copy_props(to, from) >= 0) {
      // A new reference to the same planes, carrying the copied picture's time.
      AVFrame* planes = av_frame_clone(to);
      into = planes != nullptr ? std::make_shared<Picture>(planes, picture.seconds()) : nullptr;
      return into != nullptr;
    }
  }
  into = copyPicture(picture);
  return into != nullptr;
}

namespace {

// One plane turned by clockwise quarter turns: a picture of w x h becomes h x w for odd turns.
void turnPlane(const std::uint8_t* from, int fromStride, int w, int h, std::uint8_t* to, int toStride, int turns) {
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = from + static_cast<std::ptrdiff_t>(y) * fromStride;
    for (int x = 0; x < w; ++x) {
      int tx = x, ty = y;
      if (turns == 1) {
        tx = h - 1 - y, ty = x;
      } else if (turns == 2) {
        tx = w - 1 - x, ty = h - 1 - y;
      } else if (turns == 3) {
        tx = y, ty = w - 1 - x;
      }
      to[static_cast<std::ptrdiff_t>(ty) * toStride + tx] = row[x];
    }
  }
}

// The 4:2:0 frame as it is meant to be shown: turned by the stream's display matrix.
AVFrame* turned(const AVFrame* frame, int turns) {
  AVFrame* out = av_frame_alloc();
  if (out == nullptr) return nullptr;
  out->format = frame->format;
  out->width = turns % 2 == 0 ? frame->width : frame->height;
  out->height = turns % 2 == 0 ? frame->height : frame->width;
  if (av_frame_get_buffer(out, 0) < 0) {
    av_frame_free(&out);
    return nullptr;
  }
  av_frame_copy_props(out, frame);
  for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int w = chroma ? (frame->width + 1) / 2 : frame->width;
    const int h = chroma ? (frame->height + 1) / 2 : frame->height;
    turnPlane(frame->data[plane], frame->linesize[plane], w, h, out->data[plane], out->linesize[plane], turns);
  }
  return out;
}

}  // namespace

struct VideoStreamDecoder::State {
  // A frame as the decoder gave it, made into a picture only once it is handed out: a sped-up part
  // skips frames, which need decoding (later ones refer to them) but no conversion.
  struct Decoded {
    FramePtr frame;
    double seconds = 0;
    PictureRef picture;

    explicit operator bool() const { return frame != nullptr; }
  };

  std::unique_ptr<MediaInput> input;
  int stream = -1;
  AVRational timeBase{1, 1};
  CodecContextPtr codec;
  PacketPtr packet{av_packet_alloc()};
  FramePtr decoded{av_frame_alloc()};
  SwsPtr converter;
  int quarterTurns = 0;  // clockwise, from the stream's display matrix
  Decoded current;       // the latest frame handed out, at or before the last asked time
  Decoded pending;       // the frame after it, already decoded
  bool ended = false;

  double timeOf(const AVFrame* frame) const {
    std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    return pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(timeBase);
  }

  // The decoded frame as a 4:2:0 picture turned upright.
  NativeResult<PictureRef> adopt(AVFrame* frame) {
    auto picture = as420(frame);
    if (!picture || quarterTurns == 0 || !*picture) return picture;
    AVFrame* upright = turned((*picture)->frame(), quarterTurns);
    if (upright == nullptr) return std::unexpected(NativeError::platform("out of memory"));
    return std::make_shared<Picture>(upright, (*picture)->seconds());
  }

  // The decoded frame as a 4:2:0 picture, converting once when the stream holds another format.
  NativeResult<PictureRef> as420(AVFrame* frame) {
    const double at = timeOf(frame);
    if (isPlanar420(frame->format)) {
      AVFrame* kept = av_frame_clone(frame);
      if (kept == nullptr) return std::unexpected(NativeError::platform("out of memory"));
      return std::make_shared<Picture>(kept, at);
    }
    const bool alpha = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))->flags & AV_PIX_FMT_FLAG_ALPHA;
    const AVPixelFormat target = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    // Odd sizes keep their last row and column: 4:2:0 planes round the chroma size up.
    converter.reset(sws_getCachedContext(converter.release(), frame->width, frame->height,
                                         static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, target,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!converter) return std::unexpected(NativeError::platform("cannot convert the video's pixel format"));
    AVFrame* out = av_frame_alloc();
    out->format = target;
    out->width = frame->width;
    out->height = frame->height;
    if (av_frame_get_buffer(out, 0) < 0) {
      av_frame_free(&out);
      return std::unexpected(NativeError::platform("out of memory"));
    }
    av_frame_copy_props(out, frame);
    sws_scale(converter.get(), frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
    // RGB sources become the BT.709 matrix swscale writes by default for them.
    if (out->colorspace == AVCOL_SPC_RGB || out->colorspace == AVCOL_SPC_UNSPECIFIED)
      out->colorspace = AVCOL_SPC_BT470BG;
    return std::make_shared<Picture>(out, at);
  }

  // The picture of a decoded frame, made once.
  NativeResult<PictureRef> pictureOf(Decoded& d) {
    if (!d.picture) {
      auto picture = adopt(d.frame.get());
      if (!picture) return picture;
      d.picture = std::move(*picture);
    }
    return d.picture;
  }

  // The next frame in decode order, or none at the end of the stream.
  NativeResult<Decoded> next() {
    while (true) {
      int code = avcodec_receive_frame(codec.get(), decoded.get());
      if (code == 0) {
        Decoded frame{FramePtr(av_frame_alloc()), timeOf(decoded.get()), nullptr};
        if (!frame.frame) return std::unexpected(NativeError::platform("out of memory"));
        av_frame_move_ref(frame.frame.get(), decoded.get());
        return frame;
      }
      if (code == AVERROR_EOF) {
        ended = true;
        return Decoded();
      }
      if (code != AVERROR(EAGAIN)) return std::unexpected(NativeError::platform(errorText(code)));
      code = av_read_frame(input->format(), packet.get());
      if (code == AVERROR_EOF) {
        avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
      if (packet->stream_index == stream) {
        code = avcodec_send_packet(codec.get(), packet.get());
        // A damaged packet costs a frame, not the render.
        if (code < 0 && code != AVERROR_INVALIDDATA && code != AVERROR(EAGAIN)) {
          av_packet_unref(packet.get());
          return std::unexpected(NativeError::platform(errorText(code)));
        }
      }
      av_packet_unref(packet.get());
    }
  }

  NativeStatus seek(double seconds) {
    const auto target = static_cast<std::int64_t>(std::floor(seconds / av_q2d(timeBase)));
    const int code = avformat_seek_file(input->format(), stream, INT64_MIN, target, target, AVSEEK_FLAG_BACKWARD);
    if (code < 0) {
      // Without an index, start over from the beginning.
      avformat_seek_file(input->format(), stream, INT64_MIN, INT64_MIN, INT64_MIN, 0);
    }
    avcodec_flush_buffers(codec.get());
    current = {};
    pending = {};
    ended = false;
    return {};
  }
};

VideoStreamDecoder::VideoStreamDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoStreamDecoder::~VideoStreamDecoder() = default;

NativeResult<std::unique_ptr<VideoStreamDecoder>> VideoStreamDecoder::open(const std::filesystem::path& path,
                                                                           int ordinal) {
  auto input = MediaInput::open(path);
  if (!input) return std::unexpected(input.error());
  auto state = std::make_unique<State>();
  state->stream = (*input)->videoStream(ordinal);
  if (state->stream < 0) return std::unexpected(NativeError::platform("the file has no such video stream"));
  AVStream* stream = (*input)->format()->streams[state->stream];
  state->timeBase = stream->time_base;
  state->quarterTurns = clockwiseRotation(stream) / 90;
  for (unsigned i = 0; i < (*input)->format()->nb_streams; ++i) {
    if (static_cast<int>(i) != state->stream) (*input)->format()->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) return std::unexpected(NativeError::platform("no decoder for the video"));
  state->codec.reset(avcodec_alloc_context3(decoder));
  avcodec_parameters_to_context(state->codec.get(), stream->codecpar);
  state->codec->thread_count = 0;
  state->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  state->codec->pkt_timebase = stream->time_base;
  const int code = avcodec_open2(state->codec.get(), decoder, nullptr);
  if (code < 0) return std::unexpected(NativeError::platform(errorText(code)));
  state->input = std::move(*input);
  return std::unique_ptr<VideoStreamDecoder>(new VideoStreamDecoder(std::move(state)));
}

NativeResult<PictureRef> VideoStreamDecoder::frameAt(double seconds) {
  State& s = *state_;
  const double target = seconds + kTolerance;
  const bool behind = s.current && s.current.seconds > target;
  // How far decoding has got; a fresh decoder stands at the start of the file.
  const double reached = s.pending ? s.pending.seconds : (s.current ? s.current.seconds : 0.0);
  if (behind || (!s.ended && target - reached > kSeekAhead)) s.seek(seconds);
  while (!s.ended && (!s.pending || s.pending.seconds <= target)) {
    if (s.pending) s.current = std::move(s.pending);
    auto next = s.next();
    if (!next) return std::unexpected(next.error());
    s.pending = std::move(*next);
  }
  if (s.pending && s.pending.seconds <= target) s.current = std::move(s.pending);
  if (!s.current) {
    if (!s.pending) return std::unexpected(NativeError::platform("the video has no frames"));
    return s.pictureOf(s.pending);  // asked before the first frame
  }
  return s.pictureOf(s.current);
}

}  // namespace kovane::native::ffmpeg
