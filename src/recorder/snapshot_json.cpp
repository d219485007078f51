/*
 * Turns metrics and snapshots into JSON objects. One template per record fixes the keys, and the
 * caller's Json type decides their order: nlohmann::json sorts them, ordered_json keeps the order
 * of the assignments. The snapshot writer nests the metrics writer with the same type, so the
 * order holds at both levels. The plain functions at the end choose the type for their callers.
 */
#include "recorder/snapshot_json.h"

#include <nlohmann/json.hpp>

#include "core/payload_json.h"
#include "recorder/config_json.h"

namespace kovane::recorder {

template <class Json>
Json write_capture_metrics_json(const RecorderMetrics& metrics) {
  Json out = Json::object();
  // JSON has no number for NaN or infinity, hence the helper for floating-point fields; the
  // integer counters need none.
  out["elapsed_seconds"] = finite_or_null(metrics.elapsed_seconds);
  out["frames_written"] = metrics.frames_written;
  out["frames_dropped"] = metrics.frames_dropped;
  out["fps"] = finite_or_null(metrics.fps);
  out["bytes_written"] = metrics.bytes_written;
  out["bitrate"] = metrics.bitrate;
  out["microphone_level_db"] = finite_or_null(metrics.microphone_level_db);
  out["system_audio_level_db"] = finite_or_null(metrics.system_audio_level_db);
  out["available_bytes"] = metrics.available_bytes;
  out["storage_level"] = std::string(wire_name(metrics.storage_level));
  return out;
}

// Absent optionals are written as null rather than left out, so a reader finds the same keys in
// each snapshot.
template <class Json>
Json write_recorder_snapshot_json(const RecorderSnapshot& snapshot) {
  Json out = Json::object();
  out["state"] = std::string(wire_name(snapshot.state));
  out["session_id"] = value_or_null(snapshot.session_id);
  // Json(nullptr) is spelled out because both branches of the conditional must give a Json.
  out["source"] = snapshot.source ? write_capture_source_json<Json>(*snapshot.source) : Json(nullptr);
  out["started_at"] = value_or_null(snapshot.started_at);
  out["elapsed_seconds"] = finite_or_null(snapshot.elapsed_seconds);
  out["output_width"] = value_or_null(snapshot.output_width);
  out["output_height"] = value_or_null(snapshot.output_height);
  out["microphone_enabled"] = snapshot.microphone_enabled;
  out["system_audio_enabled"] = snapshot.system_audio_enabled;
  out["microphone_muted"] = snapshot.microphone_muted;
  out["system_audio_muted"] = snapshot.system_audio_muted;
  out["drawing"] = snapshot.drawing;
  out["camera_enabled"] = snapshot.camera_enabled;
  out["camera_visible"] = snapshot.camera_visible;
  out["metrics"] = snapshot.metrics ? write_capture_metrics_json<Json>(*snapshot.metrics) : Json(nullptr);
  out["error"] = app_error_or_null(snapshot.error);
  out["completed_recording_id"] = value_or_null(snapshot.completed_recording_id);
  return out;
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here.
template nlohmann::json write_capture_metrics_json<nlohmann::json>(const RecorderMetrics&);
template nlohmann::ordered_json write_capture_metrics_json<nlohmann::ordered_json>(const RecorderMetrics&);
template nlohmann::json write_recorder_snapshot_json<nlohmann::json>(const RecorderSnapshot&);
template nlohmann::ordered_json write_recorder_snapshot_json<nlohmann::ordered_json>(const RecorderSnapshot&);

nlohmann::json serialize_capture_metrics(const RecorderMetrics& metrics) {
  return write_capture_metrics_json<nlohmann::json>(metrics);
}

nlohmann::json serialize_recorder_snapshot(const RecorderSnapshot& snapshot) {
  return write_recorder_snapshot_json<nlohmann::json>(snapshot);
}

std::string recorder_snapshot_text(const RecorderSnapshot& snapshot) {
  // An indent of -1 gives compact text on one line. The replace handler substitutes invalid UTF-8,
  // for example in an error message, where the default handler would throw.
  return write_recorder_snapshot_json<nlohmann::ordered_json>(snapshot).dump(
      -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kovane::recorder
