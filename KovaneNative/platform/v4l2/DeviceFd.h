/*
 * Gives an open descriptor a single owner: a move hands it over and leaves -1 behind, so it is
 * closed once, through the DeviceIo passed in with it.
 */
#pragma once

#include <utility>

#include "platform/v4l2/DeviceIo.h"

namespace kovane::native::v4l2 {

// An open device node, closed with its owner.
class DeviceFd {
 public:
  DeviceFd() = default;
  DeviceFd(DeviceIo& io, int fd) : io_(&io), fd_(fd) {}
  DeviceFd(DeviceFd&& other) noexcept : io_(other.io_), fd_(std::exchange(other.fd_, -1)) {}
  DeviceFd& operator=(DeviceFd&& other) noexcept {
    if (this != &other) {
      reset();
      io_ = other.io_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~DeviceFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Without a descriptor io_ is not touched, as it may be null.
  void reset() {
    if (fd_ >= 0) io_->close(fd_);
    fd_ = -1;
  }

 private:
  DeviceIo* io_ = nullptr;
  int fd_ = -1;
};

}  // namespace kovane::native::v4l2
