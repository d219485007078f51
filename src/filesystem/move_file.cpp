#include "filesystem/move_file.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/unicode_text.h"
#include "core/uuid.h"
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
  const fs::path temp = to.parent_path() / ("." + std::string(text::utf8_prefix(to.filename().string(), 200)) + "." +
                                            new_uuid_v4().substr(0, 8) + ".partial");
  const auto discard = [&](AppError error) -> AppStatus {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  std::error_code ec;
  if (!fs::copy_file(from, temp, fs::copy_options::none, ec)) return discard(app_error_from_io(ec));
  UniqueFd copy(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
  if (!copy) return discard(app_error_from_errno(errno));
  if (::fsync(copy.get()) != 0) return discard(app_error_from_errno(errno));
  copy.reset();
  if (auto placed = place(temp, to); !placed) return discard(placed.error());
  sync_dir(to.parent_path());
  return {};
}

}  // namespace

AppStatus move_file(const fs::path& from, const fs::path& to) {
  if (occupied(to)) return std::unexpected(already_exists());
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int err = errno;
  if (err == EEXIST) return std::unexpected(already_exists());
  if (err != EXDEV) {
    // File systems without the no-replace flag still get a move that cannot overwrite.
    if (err == EINVAL || err == ENOSYS) return place(from, to);
    return std::unexpected(app_error_from_errno(err));
  }
  if (auto copied = copy_into_place(from, to); !copied) return copied;
  if (::unlink(from.c_str()) != 0) return std::unexpected(app_error_from_errno(errno));
  return {};
}

}  // namespace kovane::filesystem
