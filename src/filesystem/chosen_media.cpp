/*
 * Accepts a path only when, with links resolved, it names a regular file directly in the media
 * folder, and returns the resolved form. Both paths are made canonical first, so differing
 * spellings of one folder compare equal.
 */
#include "filesystem/chosen_media.h"

namespace kovane::filesystem {

AppResult<std::string> check_chosen_media(const std::filesystem::path& media_dir, std::string_view path,
                                          std::string_view noun) {
  const auto missing = [&] {
    return std::unexpected(
        AppError::make(AppErrorCode::NotFound, std::string(noun) + " file is missing. Choose it again."));
  };
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(std::filesystem::path(path), ec);
  if (ec) return missing();
  const std::filesystem::path folder = std::filesystem::canonical(media_dir, ec);
  if (ec) return missing();
  // A link inside the media folder that points elsewhere is refused here, since its resolved
  // parent is another folder.
  if (!file.has_parent_path() || file.parent_path() != folder) {
    return std::unexpected(
        AppError::make(AppErrorCode::InvalidPath, std::string(noun) + " must be chosen in kovane capture."));
  }
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return missing();
  return file.string();
}

}  // namespace kovane::filesystem
