#pragma once

// How much room is left on the volume of the recordings folder and how much the library takes,
// for the settings and home screens.

#include <cstdint>
#include <string>

#include "errors/app_error.h"
#include "recorder/snapshot.h"

namespace kovane {
struct Core;
}

namespace kovane::storage {

struct RecordingsVolume {
  std::string path;  // the recordings folder from the settings
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  recorder::StorageLevel level = recorder::StorageLevel::Ok;
};

struct StorageStatus {
  RecordingsVolume recordings;
  std::uint64_t library_bytes = 0;  // recordings not deleted, and every screenshot
};

// Holds the settings lock only to copy them and the database lock only for the one query.
AppResult<StorageStatus> compute_storage_status(const Core& core);

// Json is nlohmann::ordered_json (keys in their fixed order) or nlohmann::json (keys sorted).
template <class Json>
Json write_storage_status_json(const StorageStatus& status);
std::string serialize_storage_status(const StorageStatus& status);

}  // namespace kovane::storage
