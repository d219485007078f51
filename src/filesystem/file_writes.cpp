/*
 * Writes files so that the final name shows either its earlier state or the whole new content. The
 * atomic write fills and flushes a working file in the target's own folder and then renames it
 * into place, removing it again if a step fails. The other functions are mostly the steps of that
 * sequence, usable alone. Failed system calls come back as errors built from errno, except in the
 * folder flush.
 */
#include "filesystem/file_writes.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kovane_working_files.h"

namespace kovane::filesystem {
namespace {

AppError io_error(int err) {
  return app_error_from_io(std::error_code(err, std::generic_category()));
}

}  // namespace

std::filesystem::path working_file_beside(const std::filesystem::path& target) {
  return target.parent_path() / working_files::fresh_name(target.filename().string());
}

void sync_dir(const std::filesystem::path& dir) {
  // A bare file name has an empty parent path, which stands for the current directory.
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

AppStatus create_private_dir(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (part.empty() || part == partial.root_path()) continue;
    // EEXIST also comes back when a plain file has the name, so the type of the final path is
    // checked after the loop.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(io_error(errno));
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::unexpected(io_error(errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(io_error(ENOTDIR));
  // mkdir's mode is narrowed by the umask and does not touch an existing folder, so the permission
  // is set outright.
  if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected(io_error(errno));
  return {};
}

AppStatus write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes; the loop goes on with the rest and retries when a
  // signal interrupts.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

AppResult<UniqueFd> create_new_file(const std::filesystem::path& path, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(io_error(errno));
  return fd;
}

AppStatus rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // These two codes mean that the flag is not supported; any other, such as EEXIST for a taken
  // name, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(io_error(errno));
  // File systems without RENAME_NOREPLACE: a hard link is refused just as atomically when the
  // name is taken, and the old name goes afterwards.
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(io_error(errno));
  ::unlink(from.c_str());
  return {};
}

AppStatus write_file_atomic(const std::filesystem::path& target, std::string_view bytes, Overwrite overwrite,
                            mode_t mode) {
  const std::filesystem::path dir = target.parent_path();
  // Staying in the same folder keeps the rename within one file system, which it needs.
  const std::filesystem::path temp = working_file_beside(target);

  auto file = create_new_file(temp, mode);
  if (!file) return std::unexpected(file.error());
  const auto discard = [&](AppError error) -> AppStatus {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  if (auto written = write_all(file->get(), bytes); !written) return discard(written.error());
  if (::fsync(file->get()) != 0) return discard(io_error(errno));
  // Closing can report a write error that came late, so it is checked before the file gets its
  // final name.
  if (file->close() != 0) return discard(io_error(errno));

  // The folder is flushed before the rename too: a rewrite may replace the only copy.
  sync_dir(dir);
  if (overwrite == Overwrite::Refuse) {
    if (auto renamed = rename_no_replace(temp, target); !renamed) return discard(renamed.error());
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    return discard(io_error(errno));
  }
  // This flush makes the rename itself last through a crash.
  sync_dir(dir);
  return {};
}

}  // namespace kovane::filesystem
