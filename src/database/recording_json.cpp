/*
 * Turns recordings into JSON along two separate paths that must keep the same keys and value
 * choices. The templates build a nlohmann tree; the serialize functions and RecordingListText
 * write text directly through append_object. A full Recording is first lent to that writer as a
 * RecordingRow of views plus a DiskSide, while a row fresh from a statement goes in as it is. A
 * list text starts as an opening bracket, grows by one object per add, and is complete only after
 * finish.
 */
#include "database/recording_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "database/json_text.h"

namespace kovane::database {
namespace {

// JSON has no form for NaN or infinity, so either becomes null.
template <class Json>
Json number(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// An absent value becomes null, so its key stays in the object.
template <class Json, class T>
Json optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// With ordered_json the order of these assignments is the order of the keys, so it has to match
// the literals in append_object. A key added to one of the two must be added to the other as well.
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
  // Takes the track that is set only when both of its files exist. A track whose files are gone is
  // therefore null here, even though stored_camera_track may still hold it.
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

// The template bodies live in this source file, so other translation units can link only against
// the instantiations named here. A further Json type needs its own lines.
template nlohmann::json write_recording_json<nlohmann::json>(const Recording&);
template nlohmann::ordered_json write_recording_json<nlohmann::ordered_json>(const Recording&);
template nlohmann::json write_recordings_json<nlohmann::json>(const std::vector<Recording>&);
template nlohmann::ordered_json write_recordings_json<nlohmann::ordered_json>(const std::vector<Recording>&);

namespace {

// The facts about a recording that do not come straight from its row, in a form that both
// Recording and RecordingFiles can fill. It owns nothing: the view and the pointers must outlive
// the append_object call, and a null pointer is written as null.
struct DiskSide {
  bool file_exists;
  std::string_view edit_file_path;
  const CameraTrack* camera_track;
  std::uint64_t camera_track_size;
  const KeystrokeTrack* keystroke_track;
};

// The one writer of a recording's object: the stored values of its row and what the disk said.
void append_object(std::string& out, const RecordingRow& r, const DiskSide& disk) {
  // The two tracks are small and present only on some recordings: the tree writer serves them.
  const std::string camera =
      disk.camera_track ? camera_track_to_json<nlohmann::ordered_json>(*disk.camera_track).dump() : "null";
  const std::string keystrokes =
      disk.keystroke_track ? keystroke_track_to_json<nlohmann::ordered_json>(*disk.keystroke_track).dump() : "null";
  // Looked up once, because both the room estimate and the writer need it.
  const std::string_view status = recording_status_word(r.status);
  // The 28 keys with their punctuation take under 480 bytes.
  const std::size_t room = 480 + text_room(r.id.size()) + text_room(r.file_path.size()) + text_room(r.title.size()) +
                           text_room(r.codec.size()) + optional_text_room(r.thumbnail_path) +
                           optional_text_room(r.cursor_track_path) + optional_text_room(r.raw_file_path) +
                           text_room(disk.edit_file_path.size()) + optional_text_room(r.device_kind) +
                           text_room(status.size()) + text_room(r.created_at.size()) + text_room(r.updated_at.size()) +
                           camera.size() + keystrokes.size() + 7 * kNumberRoom + 9 * kBooleanRoom;
  // The literals below come to 401 bytes: 288 letters of key names, 4 bytes of punctuation for
  // each of the 28 keys, and the closing brace. A new key has to fit in what is left of the 480,
  // and its value needs its own share in the sum above.
  append_json(out, room, [&](JsonCursor& w) {
    w.literal("{\"id\":");
    w.text(r.id);
    w.literal(",\"file_path\":");
    w.text(r.file_path);
    w.literal(",\"title\":");
    w.text(r.title);
    w.literal(",\"duration_seconds\":");
    w.number(r.duration);
    w.literal(",\"width\":");
    w.integer(r.width);
    w.literal(",\"height\":");
    w.integer(r.height);
    w.literal(",\"fps\":");
    w.number(r.fps);
    w.literal(",\"codec\":");
    w.text(r.codec);
    w.literal(",\"bitrate\":");
    w.integer(r.bitrate);
    w.literal(",\"file_size\":");
    w.integer(r.file_size);
    w.literal(",\"audio_enabled\":");
    w.boolean(r.audio_enabled);
    w.literal(",\"microphone_enabled\":");
    w.boolean(r.microphone_enabled);
    w.literal(",\"camera_enabled\":");
    w.boolean(r.camera_enabled);
    w.literal(",\"thumbnail_path\":");
    w.optional_text(r.thumbnail_path);
    w.literal(",\"cursor_track_path\":");
    w.optional_text(r.cursor_track_path);
    w.literal(",\"cursor_drawn\":");
    w.boolean(r.cursor_drawn);
    w.literal(",\"raw_file_path\":");
    w.optional_text(r.raw_file_path);
    w.literal(",\"zoomed\":");
    w.boolean(r.zoomed);
    w.literal(",\"edit_file_path\":");
    w.text(disk.edit_file_path);
    w.literal(",\"camera_track\":");
    // Already serialized JSON, or the bare word null, so it goes in unquoted. Writing it as text
    // would turn the object into a string.
    w.raw(camera);
    w.literal(",\"camera_track_size\":");
    w.integer(disk.camera_track_size);
    w.literal(",\"device_kind\":");
    w.optional_text(r.device_kind);
    w.literal(",\"keystroke_track\":");
    w.raw(keystrokes);
    w.literal(",\"favorite\":");
    w.boolean(r.favorite);
    w.literal(",\"status\":");
    w.text(status);
    w.literal(",\"file_exists\":");
    w.boolean(disk.file_exists);
    w.literal(",\"created_at\":");
    w.text(r.created_at);
    w.literal(",\"updated_at\":");
    w.text(r.updated_at);
    w.literal("}");
  });
}

// Keeps an absent text apart from an empty one: nullopt stays nullopt, while an empty string
// becomes an empty view. The view borrows from the argument, which must outlive it.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Lends the record to append_object as a row of views, so no text is copied on the way. The row's
// camera_track, keystroke_track and baked_zooms stay unset: the writer takes the two tracks from
// DiskSide and does not write the zooms. A new field that append_object reads from the row must be
// copied here too, or this path writes its default.
void append_recording(std::string& out, const Recording& r) {
  RecordingRow row;
  row.id = r.id;
  row.file_path = r.file_path;
  row.title = r.title;
  row.duration = r.duration;
  row.width = r.width;
  row.height = r.height;
  row.fps = r.fps;
  row.codec = r.codec;
  row.bitrate = r.bitrate;
  row.file_size = r.file_size;
  row.audio_enabled = r.audio_enabled;
  row.microphone_enabled = r.microphone_enabled;
  row.camera_enabled = r.camera_enabled;
  row.thumbnail_path = view(r.thumbnail_path);
  row.favorite = r.favorite;
  row.status = r.status;
  row.created_at = r.created_at;
  row.updated_at = r.updated_at;
  row.cursor_track_path = view(r.cursor_track_path);
  row.cursor_drawn = r.cursor_drawn;
  row.raw_file_path = view(r.raw_file_path);
  row.device_kind = view(r.device_kind);
  row.zoomed = r.zoomed;
  append_object(out, row,
                DiskSide{r.file_exists, r.edit_file_path, r.camera_track ? &*r.camera_track : nullptr,
                         r.camera_track_size, r.keystroke_track ? &*r.keystroke_track : nullptr});
}

}  // namespace

std::string serialize_recording(const Recording& recording) {
  std::string out;
  append_recording(out, recording);
  return out;
}

// finish may only be called on an rvalue, hence the move; the builder is not used again
// afterwards.
std::string serialize_recordings(const std::vector<Recording>& recordings) {
  RecordingListText text(recordings.size());
  for (const auto& recording : recordings) text.add(recording);
  return std::move(text).finish();
}

// Two bytes for the brackets and 1024 for each record, so 10 expected recordings reserve 10242
// bytes. This is only a hint: the string still grows if more arrive, and the default of 0 reserves
// just the brackets.
RecordingListText::RecordingListText(std::size_t expected) {
  // About 900 bytes a recording with its paths.
  out_.reserve(2 + expected * 1024);
}

// out_ holds only the opening bracket before the first record, so a size of 1 means that no comma
// is due. Both overloads use this test and can be mixed in one list.
void RecordingListText::add(const Recording& recording) {
  if (out_.size() > 1) out_ += ',';
  append_recording(out_, recording);
}

// The row's texts are views into the statement, so this has to run before the next step. Their
// bytes are in out_ when it returns.
void RecordingListText::add(const RecordingRow& row, const RecordingFiles& files) {
  if (out_.size() > 1) out_ += ',';
  append_object(out_, row,
                DiskSide{files.file_exists, files.edit_file_path, files.camera_track ? &*files.camera_track : nullptr,
                         files.camera_track_size, files.keystroke_track ? &*files.keystroke_track : nullptr});
}

// Closes the array and gives the buffer away without a copy. With no records added the result is
// an empty array.
std::string RecordingListText::finish() && {
  out_ += ']';
  return std::move(out_);
}

}  // namespace kovane::database
