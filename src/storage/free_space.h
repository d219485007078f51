#pragma once

// Free room on the volume that holds a folder, and the fixed storage floors.

#include <cstdint>
#include <string_view>

#include "errors/app_error.h"
#include "recorder/snapshot.h"

namespace kovane::storage {

struct DiskSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;  // what an unprivileged user may still write
};

inline constexpr std::uint64_t kCriticalBelowBytes = 536'870'912;  // 512 MiB
inline constexpr std::uint64_t kLowBelowBytes = 5'368'709'120;     // 5 GiB

// The volume of the nearest existing ancestor of `path` (the root when none exists), so a folder
// that is not made yet still gets figures. InvalidPath "Invalid path." for a path holding NUL.
AppResult<DiskSpace> free_disk_space(std::string_view path);

// critical below 512 MiB, low below 5 GiB, else ok.
recorder::StorageLevel storage_level_for(std::uint64_t available_bytes);

}  // namespace kovane::storage
