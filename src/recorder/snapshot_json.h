#pragma once

// The recorder's records as the page receives them. Objects are ordered maps, so every key of a
// payload arrives in ascending byte order; numbers that are not finite are null.

#include <nlohmann/json_fwd.hpp>

#include "recorder/snapshot.h"

namespace kovane::recorder {

nlohmann::json serialize_capture_metrics(const RecorderMetrics& metrics);
nlohmann::json serialize_recorder_snapshot(const RecorderSnapshot& snapshot);

}  // namespace kovane::recorder
