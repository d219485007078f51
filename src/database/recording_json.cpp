#include "database/recording_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace kovane::database {
namespace {

template <class Json>
Json number(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

template <class Json, class T>
Json optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

template <class Json>
Json write_recording_json(const Recording& r) {
  Json out = Json::object();
  out["id"] = r.id;
  out["file_path"] = r.file_path;
  out["title"] = r.title;
  out["duration_seconds"] = number<Json>(r.duration);
  out["width"] = r.width;
  out["height"] = r.height;
  out["fps"] = number<Json>(r.fps);
  out["codec"] = r.codec;
  out["bitrate"] = r.bitrate;
  out["file_size"] = r.file_size;
  out["audio_enabled"] = r.audio_enabled;
  out["microphone_enabled"] = r.microphone_enabled;
  out["camera_enabled"] = r.camera_enabled;
  out["thumbnail_path"] = optional<Json>(r.thumbnail_path);
  out["cursor_track_path"] = optional<Json>(r.cursor_track_path);
  out["cursor_drawn"] = r.cursor_drawn;
  out["raw_file_path"] = optional<Json>(r.raw_file_path);
  out["zoomed"] = r.zoomed;
  out["edit_file_path"] = r.edit_file_path;
  out["camera_track"] = r.camera_track ? camera_track_to_json<Json>(*r.camera_track) : Json(nullptr);
  out["camera_track_size"] = r.camera_track_size;
  out["device_kind"] = optional<Json>(r.device_kind);
  out["keystroke_track"] = r.keystroke_track ? keystroke_track_to_json<Json>(*r.keystroke_track) : Json(nullptr);
  out["favorite"] = r.favorite;
  out["status"] = recording_status_word(r.status);
  out["file_exists"] = r.file_exists;
  out["created_at"] = r.created_at;
  out["updated_at"] = r.updated_at;
  return out;
}

template <class Json>
Json write_recordings_json(const std::vector<Recording>& recordings) {
  Json out = Json::array();
  for (const auto& recording : recordings) out.push_back(write_recording_json<Json>(recording));
  return out;
}

template nlohmann::json write_recording_json<nlohmann::json>(const Recording&);
template nlohmann::ordered_json write_recording_json<nlohmann::ordered_json>(const Recording&);
template nlohmann::json write_recordings_json<nlohmann::json>(const std::vector<Recording>&);
template nlohmann::ordered_json write_recordings_json<nlohmann::ordered_json>(const std::vector<Recording>&);

std::string serialize_recording(const Recording& recording) {
  // Every text of a recording was checked as UTF-8 when its row was read.
  return write_recording_json<nlohmann::ordered_json>(recording).dump(-1, ' ', false,
                                                                      nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kovane::database
