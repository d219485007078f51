#pragma once

// A capture device that exists only in the test: the V4L2 calls the stream and the node listing
// make are answered from a script (formats, sizes, refusals, and what each wait for a picture
// brings), so the real V4L2 code runs without a device.

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/v4l2/DeviceIo.h"

namespace kovane::native::testing {

class ScriptedDevice final : public v4l2::DeviceIo {
 public:
  struct Node {
    std::string path = "/dev/video0";
    std::string card = "Scripted Camera";
    std::string bus = "usb-0000:00:14.0-1";
    std::vector<std::uint32_t> formats{V4L2_PIX_FMT_YUYV};
    std::uint32_t maxWidth = 1280, maxHeight = 720;
    std::uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    int openError = 0, setFormatError = 0, requestError = 0;
    int listError = 0;  // refuses every open, the listing's too
    std::string sysfs;  // the node's sysfs folder (its "name", its "device" link)
    std::string driver = "uvcvideo";
    struct Input {
      std::uint32_t type = V4L2_INPUT_TYPE_CAMERA;
      std::uint32_t capabilities = 0;
    };
    std::vector<Input> inputs{Input{}};
  };
  // What one wait for a picture brings.
  enum class Event { picture, shortPicture, brokenPicture, unplugged, failed, streamError };

  std::vector<Node> devices;
  std::deque<Event> script;  // under lock
  // Time between scripted events, as a device sends pictures at its frame rate; none sends them at once.
  std::chrono::milliseconds pace{0};

  std::vector<std::string> nodes() override {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.path);
    return out;
  }
  // openError refuses the stream's read-write open only; the listing still sees the node.
  int open(const std::string& path, int flags) override {
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].path != path) continue;
      if (devices[i].listError != 0) return errno = devices[i].listError, -1;
      if ((flags & O_ACCMODE) == O_RDWR && devices[i].openError != 0) return errno = devices[i].openError, -1;
      if ((flags & O_ACCMODE) == O_RDWR) {
        std::lock_guard guard(lock_);
        streamed_.push_back(path);
      }
      return kFirstFd + static_cast<int>(i);
    }
    return errno = ENOENT, -1;
  }
  int close(int) override { return 0; }
  void* mmap(std::size_t length, int, long offset) override {
    std::lock_guard guard(lock_);
    buffers_.resize(static_cast<std::size_t>(offset / std::max<long>(length, 1)) + 1);
    auto& b = buffers_[static_cast<std::size_t>(offset / std::max<long>(length, 1))];
    b.assign(length, 0x80);
    return b.data();
  }
  int munmap(void*, std::size_t) override { return 0; }
  std::string sysfsNode(const std::string& path) override {
    for (const auto& d : devices)
      if (d.path == path) return d.sysfs;
    return {};
  }

  int poll(pollfd* fds, nfds_t count, int timeout) override {
    if (pace.count() > 0 && !scriptDone()) {
      // The wait a device makes the reader do, cut short by the stream's own wake-up.
      if (::poll(fds + 1, count - 1, static_cast<int>(pace.count())) > 0) {
        fds[0].revents = 0;
        return 1;
      }
    }
    {
      std::lock_guard guard(lock_);
      if (!script.empty()) {
        current_ = script.front();
        script.pop_front();
        fds[0].revents = current_ == Event::streamError ? POLLERR : POLLIN;
        for (nfds_t i = 1; i < count; ++i) fds[i].revents = 0;
        return 1;
      }
    }
    // Nothing more scripted: wait only for the stream's own wake-up.
    fds[0].revents = 0;
    return ::poll(fds + 1, count - 1, timeout);
  }

  int ioctl(int fd, unsigned long request, void* arg) override {
    const Node& node = devices.at(static_cast<std::size_t>(fd - kFirstFd));
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(arg);
        std::strncpy(reinterpret_cast<char*>(caps->card), node.card.c_str(), sizeof caps->card - 1);
        std::strncpy(reinterpret_cast<char*>(caps->bus_info), node.bus.c_str(), sizeof caps->bus_info - 1);
        std::strncpy(reinterpret_cast<char*>(caps->driver), node.driver.c_str(), sizeof caps->driver - 1);
        caps->capabilities = node.caps;
        return 0;
      }
      case VIDIOC_ENUMINPUT: {
        auto* input = static_cast<v4l2_input*>(arg);
        if (input->index >= node.inputs.size()) return errno = EINVAL, -1;
        input->type = node.inputs[input->index].type;
        input->capabilities = node.inputs[input->index].capabilities;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        if (desc->index >= node.formats.size()) return errno = EINVAL, -1;
        desc->pixelformat = node.formats[desc->index];
        return 0;
      }
      case VIDIOC_G_FMT: {
        // A device always has a format: its largest size in its first format until one is set.
        auto* f = static_cast<v4l2_format*>(arg);
        *f = format_;
        if (format_.fmt.pix.width == 0) {
          f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
          f->fmt.pix.width = node.maxWidth;
          f->fmt.pix.height = node.maxHeight;
          f->fmt.pix.pixelformat = node.formats.empty() ? 0 : node.formats.front();
        }
        return 0;
      }
      case VIDIOC_S_FMT: {
        if (node.setFormatError != 0) return errno = node.setFormatError, -1;
        auto* f = static_cast<v4l2_format*>(arg);
        f->fmt.pix.width = std::min(f->fmt.pix.width == 0 ? node.maxWidth : f->fmt.pix.width, node.maxWidth);
        f->fmt.pix.height = std::min(f->fmt.pix.height == 0 ? node.maxHeight : f->fmt.pix.height, node.maxHeight);
        f->fmt.pix.bytesperline = f->fmt.pix.pixelformat == V4L2_PIX_FMT_MJPEG ? 0 : f->fmt.pix.width * 2;
        format_ = *f;
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->count != 0 && node.requestError != 0) return errno = node.requestError, -1;
        r->count = std::min(r->count, 4u);
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->length = frameBytes();
        b->m.offset = b->index * b->length;
        return 0;
      }
      case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        switch (current_) {
          case Event::unplugged: return errno = ENODEV, -1;
          case Event::failed:
          case Event::streamError: return errno = EIO, -1;
          default: break;
        }
        b->index = next_++ % 4;
        b->bytesused = current_ == Event::shortPicture ? frameBytes() / 2 : frameBytes();
        b->flags = current_ == Event::brokenPicture ? V4L2_BUF_FLAG_ERROR : 0;
        return 0;
      }
      default: return 0;  // QBUF, STREAMON, STREAMOFF
    }
  }

  // The nodes opened to stream from (the listing only reads), in order.
  std::vector<std::string> streamed() {
    std::lock_guard guard(lock_);
    return streamed_;
  }

  bool scriptDone() {
    std::lock_guard guard(lock_);
    return script.empty();
  }

 private:
  static constexpr int kFirstFd = 1000;
  std::uint32_t frameBytes() const { return std::max(format_.fmt.pix.width * format_.fmt.pix.height * 2, 1u); }

  std::mutex lock_;
  v4l2_format format_{};
  std::vector<std::vector<std::uint8_t>> buffers_;
  Event current_ = Event::picture;
  std::vector<std::string> streamed_;
  unsigned next_ = 0;
};

}  // namespace kovane::native::testing
