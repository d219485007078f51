#include "recorder/snapshot_json.h"

#include <nlohmann/json.hpp>

#include "core/payload_json.h"
#include "recorder/config_json.h"

namespace kovane::recorder {
nlohmann::json serialize_capture_metrics(const RecorderMetrics& metrics) {
  return nlohmann::json{
      {"elapsed_seconds", finite_or_null(metrics.elapsed_seconds)},
      {"frames_written", metrics.frames_written},
      {"frames_dropped", metrics.frames_dropped},
      {"fps", finite_or_null(metrics.fps)},
      {"bytes_written", metrics.bytes_written},
      {"bitrate", metrics.bitrate},
      {"microphone_level_db", finite_or_null(metrics.microphone_level_db)},
      {"system_audio_level_db", finite_or_null(metrics.system_audio_level_db)},
      {"available_bytes", metrics.available_bytes},
      {"storage_level", std::string(wire_name(metrics.storage_level))},
  };
}

nlohmann::json serialize_recorder_snapshot(const RecorderSnapshot& snapshot) {
  return nlohmann::json{
      {"state", std::string(wire_name(snapshot.state))},
      {"session_id", value_or_null(snapshot.session_id)},
      {"source", snapshot.source ? serialize_capture_source_value(*snapshot.source) : nlohmann::json(nullptr)},
      {"started_at", value_or_null(snapshot.started_at)},
      {"elapsed_seconds", finite_or_null(snapshot.elapsed_seconds)},
      {"output_width", value_or_null(snapshot.output_width)},
      {"output_height", value_or_null(snapshot.output_height)},
      {"microphone_enabled", snapshot.microphone_enabled},
      {"system_audio_enabled", snapshot.system_audio_enabled},
      {"microphone_muted", snapshot.microphone_muted},
      {"system_audio_muted", snapshot.system_audio_muted},
      {"drawing", snapshot.drawing},
      {"camera_enabled", snapshot.camera_enabled},
      {"camera_visible", snapshot.camera_visible},
      {"metrics", snapshot.metrics ? serialize_capture_metrics(*snapshot.metrics) : nlohmann::json(nullptr)},
      {"error", app_error_or_null(snapshot.error)},
      {"completed_recording_id", value_or_null(snapshot.completed_recording_id)},
  };
}

}  // namespace kovane::recorder
