#include "filesystem/temp_dir.h"

#include <cerrno>

#include <sys/stat.h>

#include "filesystem/file_writes.h"

namespace kovane::filesystem {

AppResult<std::filesystem::path> make_working_dir_beside(const std::filesystem::path& target) {
  // A fresh name is random; a clash only means another try.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::filesystem::path dir = working_file_beside(target);
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    if (errno != EEXIST) return std::unexpected(app_error_from_errno(errno));
  }
  return std::unexpected(app_error_from_errno(EEXIST));
}

}  // namespace kovane::filesystem
