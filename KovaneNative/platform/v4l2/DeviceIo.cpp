/*
 * Carries out the V4L2 code's system calls on the running kernel, unless a replacement has been
 * stored. systemDeviceIo() looks the replacement up on each call, so a change reaches later
 * callers, while objects that already hold a reference keep theirs.
 */
#include "platform/v4l2/DeviceIo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace kovane::native::v4l2 {
namespace {

class SystemDeviceIo final : public DeviceIo {
 public:
  std::vector<std::string> nodes() override {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a /dev that cannot be opened gives an empty list rather than an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
      if (entry.path().filename().string().starts_with("video")) out.push_back(entry.path().string());
    }
    // Plain text order: video10 comes before video2.
    std::sort(out.begin(), out.end());
    return out;
  }
  int open(const std::string& path, int flags) override { return ::open(path.c_str(), flags); }
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  void* mmap(std::size_t length, int fd, long offset) override {
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  }
  int munmap(void* start, std::size_t length) override { return ::munmap(start, length); }
  int poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
  std::string sysfsNode(const std::string& path) override {
    return "/sys/class/video4linux/" + std::filesystem::path(path).filename().string();
  }
};

std::atomic<DeviceIo*>& replacement() {
  static std::atomic<DeviceIo*> io{nullptr};
  return io;
}

}  // namespace

DeviceIo& systemDeviceIo() {
  // Never deleted, so references to it stay valid while other statics are destroyed at exit.
  static SystemDeviceIo* kernel = new SystemDeviceIo();
  DeviceIo* other = replacement().load();
  return other != nullptr ? *other : *kernel;
}

// Stores the pointer alone: the caller owns the object and must keep it alive while it is in use.
void replaceSystemDeviceIo(DeviceIo* io) {
  replacement().store(io);
}

}  // namespace kovane::native::v4l2
