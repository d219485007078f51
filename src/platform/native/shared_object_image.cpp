#include "platform/native/shared_object_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "shell/fd_io.h"
#include "shell/unique_fd.h"

namespace kovane::native {
namespace {

// Kernels that can refuse to run code from anonymous files (vm.memfd_noexec) want this asked for;
// older ones do not know the flag.
#ifndef MFD_EXEC
constexpr unsigned kMfdExec = 0x0010U;
#else
constexpr unsigned kMfdExec = MFD_EXEC;
#endif

std::expected<shell::UniqueFd, std::string> anonymous_file(const char* name) {
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  int fd = ::memfd_create(name, kFlags | kMfdExec);
  if (fd < 0 && errno == EINVAL) fd = ::memfd_create(name, kFlags);
  if (fd < 0) return std::unexpected(fmt::format("memfd_create: {}", std::strerror(errno)));
  return shell::UniqueFd(fd);
}

}  // namespace

std::expected<void*, std::string> open_shared_object_image(std::span<const std::byte> image, const char* name) {
  if (image.empty()) return std::unexpected(std::string("the image is empty"));
  auto file = anonymous_file(name);
  if (!file) return std::unexpected(file.error());
  if (!shell::write_fully(file->get(), image.data(), image.size())) {
    return std::unexpected(fmt::format("write: {}", std::strerror(errno)));
  }
  // Sealed before it is mapped: nothing can change the code once the loader has read it.
  if (::fcntl(file->get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return std::unexpected(fmt::format("sealing: {}", std::strerror(errno)));
  }
  const std::string path = fmt::format("/proc/self/fd/{}", file->get());
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return std::unexpected(std::string(why != nullptr ? why : "dlopen failed"));
  }
  // The descriptor stays open for the life of the process: the loader knows the object by this
  // path, and a later image given the same number would be taken for this one.
  static_cast<void>(file->release());
  return handle;
}

}  // namespace kovane::native
