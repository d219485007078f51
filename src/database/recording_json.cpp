#include "database/recording_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "database/json_text.h"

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

namespace {

void append_recording(std::string& out, const Recording& r) {
  JsonTextWriter w(out);
  w.begin();
  w.text("id", r.id);
  w.text("file_path", r.file_path);
  w.text("title", r.title);
  w.number("duration_seconds", r.duration);
  w.integer("width", r.width);
  w.integer("height", r.height);
  w.number("fps", r.fps);
  w.text("codec", r.codec);
  w.integer("bitrate", r.bitrate);
  w.integer("file_size", r.file_size);
  w.boolean("audio_enabled", r.audio_enabled);
  w.boolean("microphone_enabled", r.microphone_enabled);
  w.boolean("camera_enabled", r.camera_enabled);
  w.optional_text("thumbnail_path", r.thumbnail_path);
  w.optional_text("cursor_track_path", r.cursor_track_path);
  w.boolean("cursor_drawn", r.cursor_drawn);
  w.optional_text("raw_file_path", r.raw_file_path);
  w.boolean("zoomed", r.zoomed);
  w.text("edit_file_path", r.edit_file_path);
  // The two tracks are small and present only on some recordings: the tree writer serves them.
  w.raw("camera_track",
        r.camera_track ? camera_track_to_json<nlohmann::ordered_json>(*r.camera_track).dump() : std::string("null"));
  w.integer("camera_track_size", r.camera_track_size);
  w.optional_text("device_kind", r.device_kind);
  w.raw("keystroke_track", r.keystroke_track
                               ? keystroke_track_to_json<nlohmann::ordered_json>(*r.keystroke_track).dump()
                               : std::string("null"));
  w.boolean("favorite", r.favorite);
  w.text("status", recording_status_word(r.status));
  w.boolean("file_exists", r.file_exists);
  w.text("created_at", r.created_at);
  w.text("updated_at", r.updated_at);
  w.end();
}

}  // namespace

std::string serialize_recording(const Recording& recording) {
  std::string out;
  append_recording(out, recording);
  return out;
}

std::string serialize_recordings(const std::vector<Recording>& recordings) {
  RecordingListText text(recordings.size());
  for (const auto& recording : recordings) text.add(recording);
  return std::move(text).finish();
}

RecordingListText::RecordingListText(std::size_t expected) {
  // About 900 bytes a recording with its paths.
  out_.reserve(2 + expected * 1024);
}

void RecordingListText::add(const Recording& recording) {
  if (out_.size() > 1) out_ += ',';
  append_recording(out_, recording);
}

std::string RecordingListText::finish() && {
  out_ += ']';
  return std::move(out_);
}

}  // namespace kovane::database
