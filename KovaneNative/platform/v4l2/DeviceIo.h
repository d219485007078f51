#pragma once

// The system calls the V4L2 code makes, behind one small interface: the kernel's here, a scripted
// device in tests (no machine the tests run on has a capture device), so that format choice,
// refusals and a device lost mid-stream run through the real code.

#include <poll.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kovane::native::v4l2 {

class DeviceIo {
 public:
  virtual ~DeviceIo() = default;
  // The /dev/video* nodes, in name order.
  virtual std::vector<std::string> nodes() = 0;
  // As the system calls: -1 with errno set on failure.
  virtual int open(const std::string& path, int flags) = 0;
  virtual int close(int fd) = 0;
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* mmap(std::size_t length, int fd, long offset) = 0;  // MAP_FAILED on failure
  virtual int munmap(void* start, std::size_t length) = 0;
  virtual int poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
  // The sysfs folder of a node ("/sys/class/video4linux/videoN"): its "name", and its "device" link.
  virtual std::string sysfsNode(const std::string& path) = 0;
};

// The kernel's calls; shared by the whole process.
DeviceIo& systemDeviceIo();

// Puts another device in the kernel's place for the whole process (a machine without a capture
// device, in tests); none restores the kernel's.
void replaceSystemDeviceIo(DeviceIo* io);

}  // namespace kovane::native::v4l2
