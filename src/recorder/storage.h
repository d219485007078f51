#pragma once

// How much a recording writes and whether the disk can take it: the estimate of a
// configuration, the free space of the folders a recording writes to, and the storage levels.

#include <cstdint>

#include "core/core.h"
#include "errors/app_error.h"
#include "recorder/config.h"
#include "recorder/estimate.h"
#include "recorder/snapshot.h"

namespace kovane::recorder {

inline constexpr std::uint64_t kCriticalFloorBytes = 536'870'912;  // 512 MiB
inline constexpr std::uint64_t kLowFloorBytes = 5'368'709'120;     // 5 GiB

// The estimate for a source of width × height pixels. Pure.
RecordingEstimate storage_estimate(const RecordingConfig& config, std::uint32_t width, std::uint32_t height);

// critical below 512 MiB or two minutes of recording, low below 5 GiB or fifteen minutes, else ok.
StorageLevel storage_level(std::uint64_t available_bytes, std::uint64_t bytes_per_minute);

// The start refuses exactly what storage_level calls critical.
inline bool too_little_space(std::uint64_t available_bytes, std::uint64_t bytes_per_minute) {
  return storage_level(available_bytes, bytes_per_minute) == StorageLevel::Critical;
}

// The smaller free space of the sessions folder (where the capture grows) and the recordings
// folder (where it goes); the first failure is returned.
AppResult<std::uint64_t> free_space_for_recording(const Core& core);

}  // namespace kovane::recorder
