#include "filesystem/move_file.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "filesystem/file_writes.h"

namespace kovane::filesystem {
namespace {

namespace fs = std::filesystem;

AppError already_exists() {
  return AppError::make(AppErrorCode::InvalidPath, "A file with that name already exists.");
}

bool occupied(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A rename that lost the race for the name reports it like a name that was taken from the start.
AppStatus place(const fs::path& from, const fs::path& to) {
  auto renamed = rename_no_replace(from, to);
  if (!renamed && occupied(to) && occupied(from)) return std::unexpected(already_exists());
  return renamed;
}

// The copy of a move between volumes.
AppStatus copy_into_place(const fs::path& from, const fs::path& to) {
  const fs::path temp = working_file_beside(to);
  // Made here exclusively first, so that the copy (and a failure's clean-up) only ever touches
  // a file of this move's own.
  auto copy = create_new_file(temp);
  if (!copy) return std::unexpected(copy.error());
  const auto discard = [&](AppError error) -> AppStatus {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  // Copied by hand so that a full disk is reported as such (the library's copy says only "input/
  // output error" for a short write).
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) return discard(app_error_from_errno(errno));
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(app_error_from_errno(errno));
    if (n == 0) break;
    if (auto written = write_all(copy->get(), std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written) {
      return discard(written.error());
    }
  }
  if (::fsync(copy->get()) != 0) return discard(app_error_from_errno(errno));
  copy->reset();
  if (auto placed = place(temp, to); !placed) return discard(placed.error());
  sync_dir(to.parent_path());
  return {};
}

}  // namespace

AppStatus move_file(const fs::path& from, const fs::path& to, const std::function<void()>& copied) {
  if (occupied(to)) return std::unexpected(already_exists());
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    // Both folders changed; flushed so that a crash right after finds the file in one of them.
    sync_dir(to.parent_path());
    sync_dir(from.parent_path());
    return {};
  }
  const int err = errno;
  if (err == EEXIST) return std::unexpected(already_exists());
  if (err != EXDEV) {
    // File systems without the no-replace flag still get a move that cannot overwrite.
    if (err == EINVAL || err == ENOSYS) return place(from, to);
    return std::unexpected(app_error_from_errno(err));
  }
  if (auto placed = copy_into_place(from, to); !placed) return placed;
  if (copied) copied();
  if (::unlink(from.c_str()) != 0) return std::unexpected(app_error_from_errno(errno));
  return {};
}

}  // namespace kovane::filesystem
