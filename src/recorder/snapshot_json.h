#pragma once

// The recorder's records as the page receives them; numbers that are not finite are null. A
// command result writes the keys in their fixed order (Json = nlohmann::ordered_json); events go
// out as ordered maps (nlohmann::json, keys in ascending byte order), which readers accept alike.

#include <nlohmann/json_fwd.hpp>

#include "recorder/snapshot.h"

namespace kovane::recorder {

template <class Json>
Json write_capture_metrics_json(const RecorderMetrics& metrics);
template <class Json>
Json write_recorder_snapshot_json(const RecorderSnapshot& snapshot);

nlohmann::json serialize_capture_metrics(const RecorderMetrics& metrics);
nlohmann::json serialize_recorder_snapshot(const RecorderSnapshot& snapshot);
// The compact text of a snapshot with its keys in their fixed order, for command results.
std::string recorder_snapshot_text(const RecorderSnapshot& snapshot);

}  // namespace kovane::recorder
