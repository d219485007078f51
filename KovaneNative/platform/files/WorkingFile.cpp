#include "platform/files/WorkingFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "kovane_working_files.h"

namespace kovane::native::files {
namespace {

std::unexpected<NativeError> ioFailure(int error) {
  return std::unexpected(NativeError(ErrorCode::ioError, std::strerror(error)));
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Renames without ever replacing: in one step where the file system can, else a hard link (which
// is refused just as atomically when the name is taken) and the old name's removal.
int renameKeepingTarget(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

NativeStatus syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ioFailure(errno);
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot flush a folder at all; their renames are as safe as they get.
  if (synced != 0 && error != EINVAL && error != EROFS) return ioFailure(error);
  return {};
}

NativeResult<WorkingFile> WorkingFile::beside(const std::filesystem::path& target) {
  const std::filesystem::path folder = folderOf(target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path path = folder / working_files::fresh_name(target.filename().string());
    // O_EXCL: a name that is taken (by anyone) is never opened, so the file is ours alone. The
    // mode passes through the umask like any file the user makes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return WorkingFile(target, std::move(path), fd);
    if (errno != EEXIST) return ioFailure(errno);
  }
  return ioFailure(EEXIST);
}

NativeResult<WorkingFile> WorkingFile::unnamedBeside(const std::filesystem::path& target) {
  const int fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return beside(target);
    return ioFailure(errno);
  }
  WorkingFile file(target, "/proc/self/fd/" + std::to_string(fd), fd);
  file.ours_ = false;  // nothing to delete: it goes with its descriptor
  file.unnamed_ = true;
  return file;
}

WorkingFile::WorkingFile(std::filesystem::path target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd), ours_(true) {}

WorkingFile::WorkingFile(WorkingFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      ours_(std::exchange(other.ours_, false)),
      unnamed_(std::exchange(other.unnamed_, false)) {}

WorkingFile& WorkingFile::operator=(WorkingFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    ours_ = std::exchange(other.ours_, false);
    unnamed_ = std::exchange(other.unnamed_, false);
  }
  return *this;
}

WorkingFile::~WorkingFile() {
  discard();
}

void WorkingFile::closeDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void WorkingFile::discard() {
  closeDescriptor();
  if (ours_) ::unlink(path_.c_str());
  ours_ = false;
}

void WorkingFile::startWriteback() {
  // Advice only: a file system that cannot do it leaves everything to the publish's flush.
  if (fd_ >= 0) (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

NativeStatus WorkingFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ioFailure(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

NativeStatus WorkingFile::publish(AtTarget atTarget) {
  const std::filesystem::path folder = folderOf(target_);
  auto fail = [&](int error) {
    discard();
    return ioFailure(error);
  };
  // Written through another descriptor or through ours: fsync flushes the file's data either way.
  if (::fsync(fd_) != 0) return fail(errno);
  if (unnamed_) {
    // Linked under a name of its own first: a link never replaces (keep), and a rename over the
    // target does it in one step (replace).
    const std::filesystem::path named =
        atTarget == AtTarget::keep ? target_ : folder / working_files::fresh_name(target_.filename().string());
    if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error = errno;
      discard();
      if (error == EEXIST && atTarget == AtTarget::keep) {
        return std::unexpected(NativeError(ErrorCode::ioError, std::string(kOutputExists)));
      }
      return ioFailure(error);
    }
    closeDescriptor();
    unnamed_ = false;
    path_ = named;
    ours_ = atTarget == AtTarget::replace;
    if (!ours_) {
      (void)syncFolder(folder);
      return {};
    }
  }
  if (fd_ >= 0) {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return fail(errno);
  }
  if (auto synced = syncFolder(folder); !synced) {
    discard();
    return synced;
  }
  if (atTarget == AtTarget::replace) {
    if (::rename(path_.c_str(), target_.c_str()) != 0) return fail(errno);
  } else if (const int error = renameKeepingTarget(path_, target_); error != 0) {
    discard();
    if (error == EEXIST) return std::unexpected(NativeError(ErrorCode::ioError, std::string(kOutputExists)));
    return ioFailure(error);
  }
  ours_ = false;
  // The file is in place: a folder that will not flush now no longer makes this a failure.
  (void)syncFolder(folder);
  return {};
}

NativeStatus writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            AtTarget atTarget) {
  auto file = WorkingFile::unnamedBeside(target);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->publish(atTarget);
}

NativeStatus copyWholeFile(const std::filesystem::path& source, const std::filesystem::path& target,
                           AtTarget atTarget) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ioFailure(errno);
  auto copied = [&]() -> NativeStatus {
    auto file = WorkingFile::unnamedBeside(target);
    if (!file) return std::unexpected(file.error());
    std::vector<std::uint8_t> buffer(1 << 20);
    while (true) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return ioFailure(errno);
      }
      if (n == 0) break;
      if (auto written = file->write({buffer.data(), static_cast<std::size_t>(n)}); !written) return written;
    }
    return file->publish(atTarget);
  }();
  ::close(in);
  return copied;
}

}  // namespace kovane::native::files
