#include "platform/ffmpeg/InputOpening.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/RegularMovie.h"
#include "render/RegularFile.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// The first read after a seek: enough for the boxes a container reader looks at before it skips
// on (a movie of many fragments is walked box by box to its end when it is opened), and no more.
constexpr std::size_t kFirstReadAfterSeek = 4 * 1024;

// The file a container reads through, owned by the container (its opaque pointer) and closed
// after it.
struct FileReading {
  render::FileDescriptor fd;
  int raw = -1;
  bool sought = false;
  AVIOContext* context = nullptr;
  ~FileReading() {
    if (context != nullptr) {
      av_freep(&context->buffer);
      avio_context_free(&context);
    }
  }
};
constexpr double kMostFramesPerSecond = 240;

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto& reading = *static_cast<FileReading*>(opaque);
  std::size_t wanted = static_cast<std::size_t>(size);
  if (reading.sought) wanted = std::min(wanted, kFirstReadAfterSeek);
  reading.sought = false;
  for (;;) {
    const ssize_t n = ::read(reading.raw, buffer, wanted);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
  auto& reading = *static_cast<FileReading*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(reading.raw, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(reading.raw, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  if (at < 0) return AVERROR(errno);
  reading.sought = true;
  return static_cast<std::int64_t>(at);
}

double seconds(std::int64_t value, AVRational base) {
  return static_cast<double>(value) * av_q2d(base);
}

// Demuxers that follow references to other files (an image sequence's pattern, a movie's data
// references, a playlist or a list of files) get nothing: only the file that was checked is read.
// Those that open another container of their own pass on the list of protocols allowed, which
// names none, rather than this.
constexpr char kNoProtocol[] = "none";

int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

void InputFormatFree::operator()(AVFormatContext* c) const {
  FileReading* reading = c != nullptr && c->io_open == refuseOpen ? static_cast<FileReading*>(c->opaque) : nullptr;
  avformat_close_input(&c);
  delete reading;
}

NativeResult<InputFormatPtr> openRegularInput(const std::filesystem::path& path) {
  auto fd = render::openRegularFileForReading(path);
  if (!fd) return std::unexpected(fd.error());
  auto reading = std::make_unique<FileReading>();
  reading->fd = std::move(*fd);
  reading->raw = reading->fd.get();
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return std::unexpected(NativeError::platform("out of memory"));
  reading->context = avio_alloc_context(buffer, kIoBufferBytes, 0, reading.get(), readPacket, nullptr, seekTo);
  if (reading->context == nullptr) {
    av_free(buffer);
    return std::unexpected(NativeError::platform("out of memory"));
  }
  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) return std::unexpected(NativeError::platform("out of memory"));
  format->pb = reading->context;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = refuseOpen;
  format->protocol_whitelist = av_strdup(kNoProtocol);
  format->opaque = reading.get();
  if (format->protocol_whitelist == nullptr) {
    avformat_free_context(format);
    return std::unexpected(NativeError::platform("out of memory"));
  }
  // The name only hints at the format; nothing is opened by it.
  if (const int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr); code < 0) {
    return std::unexpected(NativeError::platform(errorText(code)));  // the context was freed by the failed open
  }
  reading.release();  // now the container's
  return InputFormatPtr(format);
}

NativeResult<std::unique_ptr<MediaInput>> MediaInput::open(const std::filesystem::path& path) {
  auto format = openRegularInput(path);
  if (!format) return std::unexpected(format.error());
  std::unique_ptr<MediaInput> input(new MediaInput());
  input->format_ = std::move(*format);
  if (const int code = avformat_find_stream_info(input->format_.get(), nullptr); code < 0) {
    return std::unexpected(NativeError::platform(errorText(code)));
  }

  auto& info = input->info_;
  info.path = path.string();
  const AVFormatContext* f = input->format_.get();
  if (f->duration != AV_NOPTS_VALUE && f->duration > 0) info.duration = static_cast<double>(f->duration) / AV_TIME_BASE;
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVStream* s = f->streams[i];
    const AVCodecParameters* p = s->codecpar;
    render::StreamInfo stream;
    stream.index = static_cast<int>(i);
    stream.start = s->start_time != AV_NOPTS_VALUE ? seconds(s->start_time, s->time_base) : 0;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
      stream.duration = seconds(s->duration, s->time_base);
    } else if (info.duration > 0) {
      stream.duration = std::max(0.0, info.duration - stream.start);
    }
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      // The picture as it is shown: a quarter turn of the display matrix swaps its sides.
      stream.quarterTurns = clockwiseRotation(s) / 90;
      stream.width = stream.quarterTurns % 2 == 0 ? p->width : p->height;
      stream.height = stream.quarterTurns % 2 == 0 ? p->height : p->width;
      stream.fps = nominalFrameRate(s);
      if (s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0) stream.minFrameDuration = 1 / av_q2d(s->r_frame_rate);
      info.video.push_back(stream);
      input->video_.push_back(static_cast<int>(i));
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      info.audio.push_back(stream);
      input->sound_.push_back(static_cast<int>(i));
    }
  }
  return input;
}

int MediaInput::videoStream(int ordinal) const {
  return ordinal >= 0 && ordinal < static_cast<int>(video_.size()) ? video_[static_cast<std::size_t>(ordinal)] : -1;
}

int MediaInput::soundStream(int ordinal) const {
  return ordinal >= 0 && ordinal < static_cast<int>(sound_.size()) ? sound_[static_cast<std::size_t>(ordinal)] : -1;
}

double nominalFrameRate(const AVStream* stream) {
  // A movie made on a frame grid says its rate in its time base; one whose pictures come only
  // when the screen changes has an average far below the rate it was recorded at.
  if (const int grid = frameGridRate(stream->time_base); grid > 0) return grid;
  const auto valid = [](AVRational rate) { return rate.num > 0 && rate.den > 0 && std::isfinite(av_q2d(rate)); };
  const double average = valid(stream->avg_frame_rate) ? av_q2d(stream->avg_frame_rate) : 0;
  const double base = valid(stream->r_frame_rate) ? av_q2d(stream->r_frame_rate) : 0;
  // The base rate is a guess from the times; past 240 it is the time base, not a rate.
  if (base > 0 && base <= kMostFramesPerSecond && base >= average) return base;
  return average > 0 ? average : base;
}

int clockwiseRotation(const AVStream* stream) {
  const auto* matrix =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix == nullptr) return 0;
  const double counterClockwise = av_display_rotation_get(matrix);
  if (!std::isfinite(counterClockwise)) return 0;
  int degrees = static_cast<int>(std::lround(-counterClockwise)) % 360;
  if (degrees < 0) degrees += 360;
  return ((degrees + 45) / 90 % 4) * 90;
}

NativeResult<render::MediaInfo> probeMediaInfo(const std::filesystem::path& path) {
  auto input = MediaInput::open(path);
  if (!input) return std::unexpected(input.error());
  return (*input)->info();
}

}  // namespace kovane::native::ffmpeg
