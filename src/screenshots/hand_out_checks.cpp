/*
 * Decides whether a path names a regular file under one of the allowed folders. Each check answers
 * false when the file can't be examined, and tests the file before its folder.
 */
#include "screenshots/hand_out_checks.h"

#include "filesystem/within_dir.h"
#include "settings/settings_store.h"

namespace kovane::screenshots {

bool is_regular_file_at(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool is_library_image_file(const Core& core, const std::filesystem::path& path) {
  if (!is_regular_file_at(path)) return false;
  // Both the current and the default screenshots folder count, so files in the default one still
  // pass after the setting moves elsewhere.
  const std::filesystem::path folders[] = {settings::settings_snapshot(core).storage.screenshots_dir,
                                           settings::default_storage_settings().screenshots_dir, core.paths.data_dir,
                                           core.paths.cache_dir};
  for (const auto& folder : folders) {
    if (!folder.empty() && filesystem::is_within_dir(path, folder)) return true;
  }
  return false;
}

bool is_clean_capture_file(const Core& core, const std::filesystem::path& path) {
  return is_regular_file_at(path) && filesystem::is_within_dir(path, core.paths.clean_captures_dir);
}

}  // namespace kovane::screenshots
