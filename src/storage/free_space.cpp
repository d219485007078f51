/*
 * Asks the system for the size and free room of a volume and grades the free room against two
 * fixed floors.
 */
#include "storage/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "filesystem/nearest_existing.h"

namespace kovane::storage {
namespace {

namespace fs = std::filesystem;

std::uint64_t times(std::uint64_t count, std::uint64_t size) {
  // Dividing first detects overflow before it happens; a product that is too large becomes the
  // largest value instead of wrapping to a small one.
  if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return count * size;
}

}  // namespace

AppResult<DiskSpace> free_disk_space(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(AppError::make(AppErrorCode::InvalidPath, "Invalid path."));
  }
  const fs::path volume = filesystem::nearest_existing(fs::path(path)).value_or("/");
  struct statvfs stats {};
  if (::statvfs(volume.c_str(), &stats) != 0) return std::unexpected(app_error_from_errno(errno));
  // Both block counts are in units of f_frsize, not f_bsize.
  return DiskSpace{times(stats.f_blocks, stats.f_frsize), times(stats.f_bavail, stats.f_frsize)};
}

recorder::StorageLevel storage_level_for(std::uint64_t available_bytes) {
  // The floors are exclusive: exactly 536,870,912 bytes is already Low, not Critical.
  if (available_bytes < kCriticalBelowBytes) return recorder::StorageLevel::Critical;
  if (available_bytes < kLowBelowBytes) return recorder::StorageLevel::Low;
  return recorder::StorageLevel::Ok;
}

}  // namespace kovane::storage
