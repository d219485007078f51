/*
 * Turns a V4L2 capture node into a stream of pictures. open() finds the node, picks a format and
 * settles the size with the driver; start() maps and queues the buffers, then starts a thread in
 * which run() takes filled buffers, hands sound pictures to the handler and queues the buffers
 * again. That thread reads fields set before it starts, while lost_ and dropped_ are shared with
 * other threads through a lock and an atomic. stop() joins it before the buffers are unmapped.
 */
#include "platform/v4l2/VideoStream.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "capture/HostClock.h"
#include "platform/v4l2/CaptureDevices.h"

namespace kovane::native::v4l2 {
namespace {

// Enough to keep the device filling one while the program reads another, without holding many
// frames of latency.
constexpr unsigned kBufferCount = 4;

struct Candidate {
  std::uint32_t fourcc;
  RawPictureFormat format;
};
// In the order they are chosen: uncompressed first, as they cost the least to read.
constexpr std::array<Candidate, 6> kReadable{{
    {V4L2_PIX_FMT_YUYV, RawPictureFormat::yuyv},
    {V4L2_PIX_FMT_NV12, RawPictureFormat::nv12},
    {V4L2_PIX_FMT_XBGR32, RawPictureFormat::bgrx},
    {V4L2_PIX_FMT_BGR32, RawPictureFormat::bgrx},
    {V4L2_PIX_FMT_ABGR32, RawPictureFormat::bgrx},
    {V4L2_PIX_FMT_MJPEG, RawPictureFormat::mjpeg},
}};

// A signal can interrupt the call, which is then made again. Other errors are returned with errno
// intact for the caller.
int retrying(DeviceIo& io, int fd, unsigned long request, void* arg) {
  int result;
  do {
    result = io.ioctl(fd, request, arg);
  } while (result < 0 && errno == EINTR);
  return result;
}

std::string systemText(int error) {
  return std::strerror(error);
}

StreamFailure failure(StreamFailure::Kind kind, std::string description) {
  return {kind, std::move(description)};
}

}  // namespace

std::expected<std::unique_ptr<VideoStream>, StreamFailure> VideoStream::open(const std::string& id, int preferredWidth,
                                                                             int preferredHeight, DeviceIo& io) {
  const auto node = findCaptureNode(id, io);
  if (!node) return std::unexpected(failure(StreamFailure::Kind::notFound, "no capture device " + id));
  const std::string& path = node->path;

  // Non-blocking, so that taking a buffer when none is ready returns EAGAIN instead of holding up
  // the thread.
  DeviceFd fd(io, io.open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    const int error = errno;
    return std::unexpected(
        failure(error == EBUSY ? StreamFailure::Kind::busy : StreamFailure::Kind::cannotOpen, systemText(error)));
  }
  v4l2_capability caps{};
  if (retrying(io, fd.get(), VIDIOC_QUERYCAP, &caps) < 0) {
    return std::unexpected(failure(StreamFailure::Kind::cannotOpen, systemText(errno)));
  }
  // capabilities covers the whole device, device_caps this node alone. A webcam's metadata node
  // can list video capture in the first but not in the second.
  const auto deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  if ((deviceCaps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (deviceCaps & V4L2_CAP_STREAMING) == 0) {
    return std::unexpected(failure(StreamFailure::Kind::notConfigurable, "the device does not stream pictures"));
  }

  std::vector<std::uint32_t> offered;
  for (v4l2_fmtdesc desc{.index = 0, .type = V4L2_BUF_TYPE_VIDEO_CAPTURE};
       retrying(io, fd.get(), VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
    offered.push_back(desc.pixelformat);
  }
  const Candidate* chosen = nullptr;
  // The outer loop runs over kReadable, so its order decides, not the device's: MJPEG and YUYV
  // offered in that order still give YUYV.
  for (const auto& candidate : kReadable) {
    if (std::find(offered.begin(), offered.end(), candidate.fourcc) != offered.end()) {
      chosen = &candidate;
      break;
    }
  }
  if (chosen == nullptr) {
    return std::unexpected(
        failure(StreamFailure::Kind::notConfigurable, "the device offers no picture format this program reads"));
  }

  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Read first so that, without a preferred size, the node's present width and height go back
  // unchanged.
  if (retrying(io, fd.get(), VIDIOC_G_FMT, &format) < 0) {
    return std::unexpected(failure(StreamFailure::Kind::notConfigurable, systemText(errno)));
  }
  format.fmt.pix.pixelformat = chosen->fourcc;
  if (preferredWidth > 0 && preferredHeight > 0) {
    format.fmt.pix.width = static_cast<std::uint32_t>(preferredWidth);
    format.fmt.pix.height = static_cast<std::uint32_t>(preferredHeight);
  }
  format.fmt.pix.field = V4L2_FIELD_NONE;
  format.fmt.pix.bytesperline = 0;
  // The driver may alter the request instead of refusing it, and writes what it settled on into
  // format. The checks and fields below therefore use format, not the preferred size.
  if (retrying(io, fd.get(), VIDIOC_S_FMT, &format) < 0) {
    const int error = errno;
    return std::unexpected(
        failure(error == EBUSY ? StreamFailure::Kind::busy : StreamFailure::Kind::notConfigurable, systemText(error)));
  }
  if (format.fmt.pix.pixelformat != chosen->fourcc || format.fmt.pix.width == 0 || format.fmt.pix.height == 0) {
    return std::unexpected(failure(StreamFailure::Kind::notConfigurable, "the device refused its own picture format"));
  }
  if (format.fmt.pix.width > kMaximumSide || format.fmt.pix.height > kMaximumSide) {
    return std::unexpected(failure(StreamFailure::Kind::notConfigurable, "the device sends pictures larger than " +
                                                                             std::to_string(kMaximumSide) + " pixels"));
  }

  std::unique_ptr<VideoStream> stream(new VideoStream(io, std::move(fd), path));
  stream->format_ = chosen->format;
  stream->width_ = static_cast<int>(format.fmt.pix.width);
  stream->height_ = static_cast<int>(format.fmt.pix.height);
  stream->stride_ = static_cast<int>(format.fmt.pix.bytesperline);
  return stream;
}

VideoStream::~VideoStream() {
  stop();
}

std::expected<void, StreamFailure> VideoStream::start(FrameHandler handler) {
  // Also true of a stream that ended on its own: its thread stays joinable, so stop() has to come
  // before another start().
  if (thread_.joinable()) return {};
  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  // The driver may grant another number than asked, so the loop below goes by the count it
  // returned.
  if (retrying(io_, fd_.get(), VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
    const int error = request.count == 0 ? ENOMEM : errno;
    return std::unexpected(
        failure(error == EBUSY ? StreamFailure::Kind::busy : StreamFailure::Kind::notConfigurable, systemText(error)));
  }
  for (unsigned i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    void* start = MAP_FAILED;
    if (retrying(io_, fd_.get(), VIDIOC_QUERYBUF, &buffer) == 0) {
      start = io_.mmap(buffer.length, fd_.get(), buffer.m.offset);
    }
    if (start == MAP_FAILED || retrying(io_, fd_.get(), VIDIOC_QBUF, &buffer) < 0) {
      // Kept before the cleanup calls can overwrite it. This mapping is not in buffers_ yet, so
      // unmap() would miss it.
      const int error = errno;
      if (start != MAP_FAILED) io_.munmap(start, buffer.length);
      unmap();
      return std::unexpected(failure(StreamFailure::Kind::notConfigurable, systemText(error)));
    }
    buffers_.push_back({start, buffer.length});
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Written by stop() to wake run(), whose poll has no timeout.
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0 || retrying(io_, fd_.get(), VIDIOC_STREAMON, &type) < 0) {
    const int error = errno;
    unmap();
    return std::unexpected(failure(StreamFailure::Kind::notConfigurable, systemText(error)));
  }
  thread_ = std::jthread([this, handler = std::move(handler)](std::stop_token stop) {
    pthread_setname_np(pthread_self(), "v4l2-frames");
    run(stop, handler);
  });
  return {};
}

void VideoStream::run(std::stop_token stop, FrameHandler handler) {
  pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wake_, POLLIN, 0}};
  const std::size_t needed = pictureBytes();
  while (!stop.stop_requested()) {
    if (io_.poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      lose("session error " + std::to_string(errno));
      break;
    }
    if ((fds[1].revents & POLLIN) != 0) break;
    // POLLERR: the driver stopped the stream (the device went away or failed); DQBUF says which.
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (retrying(io_, fd_.get(), VIDIOC_DQBUF, &buffer) < 0) {
      // Nothing was ready after all, so wait again. With an error flag set, poll would return at
      // once each time and the loop would spin, so that case counts as lost.
      if (errno == EAGAIN && (fds[0].revents & (POLLERR | POLLHUP)) == 0) continue;
      lose(errno == ENODEV || (fds[0].revents & POLLHUP) != 0 ? "disconnected"
                                                              : "session error " + std::to_string(errno));
      break;
    }
    // The index is tested before it is used on buffers_. The test for zero bytes matters for
    // MJPEG, where needed is 0. For 640x480 YUYV with a 1280-byte stride, needed is 614400, and a
    // buffer of 600000 bytes is dropped.
    const bool broken = (buffer.flags & V4L2_BUF_FLAG_ERROR) != 0 || buffer.index >= buffers_.size() ||
                        buffer.bytesused > buffers_[buffer.index].length || buffer.bytesused < needed ||
                        buffer.bytesused == 0;
    if (broken) {
      dropped_.fetch_add(1);
    } else {
      // Drivers stamp buffers on the monotonic clock, the clock every capture sample shares.
      const bool monotonic = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC &&
                             (buffer.timestamp.tv_sec != 0 || buffer.timestamp.tv_usec != 0);
      const double at =
          monotonic ? buffer.timestamp.tv_sec + buffer.timestamp.tv_usec / 1e6 : capture::seconds(capture::hostNow());
      const RawPicture picture{format_,          static_cast<const std::uint8_t*>(buffers_[buffer.index].start),
                               buffer.bytesused, width_,
                               height_,          format_ == RawPictureFormat::mjpeg ? 0 : stride_};
      handler(picture, at);
    }
    // Only now may the driver write into the buffer again, which is why the picture is valid
    // during the handler's call alone. Dropped buffers go back too, or the driver would run out of
    // them.
    if (retrying(io_, fd_.get(), VIDIOC_QBUF, &buffer) < 0) {
      lose(errno == ENODEV ? "disconnected" : "session error " + std::to_string(errno));
      break;
    }
  }
}

void VideoStream::lose(std::string reason) {
  std::lock_guard guard(lock_);
  if (!lost_) lost_ = std::move(reason);
}

// Takes the larger of the reported stride and the tightest possible row, so a driver that reports
// 0 still gets a real minimum. NV12 adds a half-height plane of colour: 640x480 needs 640 * 480 *
// 3 / 2 = 460800 bytes.
std::size_t VideoStream::pictureBytes() const {
  const auto rows = static_cast<std::size_t>(height_);
  const auto stride = static_cast<std::size_t>(stride_);
  switch (format_) {
    case RawPictureFormat::bgrx: return std::max(stride, static_cast<std::size_t>(width_) * 4) * rows;
    case RawPictureFormat::yuyv: return std::max(stride, static_cast<std::size_t>(width_) * 2) * rows;
    case RawPictureFormat::nv12: return std::max(stride, static_cast<std::size_t>(width_)) * rows * 3 / 2;
    case RawPictureFormat::mjpeg: return 0;
  }
  return 0;
}

// The stop request is set before the wake-up, so the loop ends whichever it sees first. Joining
// comes before unmapping because the handler may still be reading a buffer.
void VideoStream::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
  thread_.join();
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  retrying(io_, fd_.get(), VIDIOC_STREAMOFF, &type);
  unmap();
}

// Undoes start(), whether it finished or failed halfway. Mappings go first, as a driver may refuse
// to free buffers that are still mapped; the request for zero buffers then frees them.
void VideoStream::unmap() {
  for (const auto& b : buffers_) io_.munmap(b.start, b.length);
  buffers_.clear();
  v4l2_requestbuffers release{};
  release.count = 0;
  release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  release.memory = V4L2_MEMORY_MMAP;
  retrying(io_, fd_.get(), VIDIOC_REQBUFS, &release);
  if (wake_ >= 0) ::close(wake_);
  wake_ = -1;
}

std::optional<std::string> VideoStream::lostReason() const {
  std::lock_guard guard(lock_);
  return lost_;
}

bool VideoStream::connected() const {
  // The recorded loss goes first, since a device plugged in again can bring back the same path.
  if (lostReason() == "disconnected") return false;
  const auto nodes = io_.nodes();
  return std::find(nodes.begin(), nodes.end(), path_) != nodes.end();
}

}  // namespace kovane::native::v4l2
