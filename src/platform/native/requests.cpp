/*
 * Writes the host's parameter structs as the JSON objects that native methods take. For most
 * structs a kFields table lists the keys and members; to_params hands the struct to write_record,
 * which walks the table, put decides what an empty member becomes, and wire converts a value,
 * going back to write_record for a nested record. CaptureSource has no table, because its keys
 * depend on its type, and StartCaptureParams adds two nested objects after its table. Enums travel
 * as the texts given by wire_text, and small helpers build the objects with a single key.
 */
#include "platform/native/requests.h"

#include <array>
#include <tuple>
#include <type_traits>

namespace kovane::native {
namespace {

// The enumerator's number is the index, so enumerators must count up from 0 in the order of the
// texts. There is no bounds check. The returned view points at a string literal and so outlives
// the array passed in.
template <class E, std::size_t N>
std::string_view text_of(E value, const std::array<std::string_view, N>& texts) {
  return texts[static_cast<std::size_t>(value)];
}

// What a member that may hold nothing writes when it holds nothing.
enum class WhenNone { Omit, Null, Default };

// One key of a record: its name, the member it is written from and, for a member that may hold
// nothing, what goes on the wire then.
template <class R, class M>
struct Field {
  // Views the literal in the table, so the key needs no storage of its own.
  std::string_view key;
  M R::*member;
  // Read only for members that have has_value; a plain member is written whatever this says.
  WhenNone when_none;
};

// Deduces the record and member types from the member pointer, so the tables need not spell them
// out. Unless told otherwise, an empty member leaves its key out.
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, WhenNone when_none = WhenNone::Omit) {
  return {key, member, when_none};
}

// Each record's table; a type without one is written as a single value.
template <class R>
constexpr auto kFields = std::tuple<>{};

// True once a type has a kFields table of its own. The table must be defined before the first code
// that makes the compiler look it up for that type, or the program is ill-formed.
template <class T>
concept Record = !std::is_same_v<std::remove_cvref_t<decltype(kFields<T>)>, std::tuple<>>;

// Declared ahead because the calls go in a circle: write_record calls put, put calls wire, and
// wire calls write_record for nested records.
template <class R>
nlohmann::json write_record(const R& record);

// Picks the conversion at compile time. The enum case is needed because nlohmann::json would by
// default write an enum as its number. CaptureSource needs a case of its own since it has no
// table, and what is left, such as numbers and strings, uses the library's own conversion.
template <class T>
nlohmann::json wire(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return wire_text(value);
  } else if constexpr (std::is_same_v<T, CaptureSource>) {
    return to_params(value);
  } else if constexpr (Record<T>) {
    return write_record(value);
  } else {
    return value;
  }
}

// Writes one member under its key, or settles what an empty one leaves behind.
template <class R, class M>
void put(nlohmann::json& out, const R& record, const Field<R, M>& field) {
  const M& value = record.*field.member;
  const std::string key(field.key);
  // Recognises an optional member by its has_value, without naming the type.
  if constexpr (requires(const M& m) { m.has_value(); }) {
    // Tests presence, not the value: an optional holding false or 0 is still written.
    if (value) {
      out[key] = wire(*value);
    } else if (field.when_none == WhenNone::Null) {
      out[key] = nullptr;
    } else if (field.when_none == WhenNone::Default) {
      // Writes the value type's default, so an empty optional switch goes out as false.
      out[key] = wire(typename M::value_type{});
    }
  } else {
    out[key] = wire(value);
  }
}

template <class R>
nlohmann::json write_record(const R& record) {
  // Starts as an object because a default-constructed json is null: a record whose members are all
  // empty must still give {}.
  nlohmann::json out = nlohmann::json::object();
  // Calls put once per table entry. The default json object sorts its keys, so the order of a
  // table has no effect on the request text.
  std::apply([&](const auto&... fields) { (put(out, record, fields), ...); }, kFields<R>);
  return out;
}

// Having this table is what lets wire write a Rect as a nested object, as the area source below
// needs.
template <>
constexpr auto kFields<Rect> = std::tuple{
    field("x", &Rect::x),
    field("y", &Rect::y),
    field("width", &Rect::width),
    field("height", &Rect::height),
};

template <>
constexpr auto kFields<CameraTrackPaths> = std::tuple{
    field("screen_path", &CameraTrackPaths::screen_path),
    field("camera_path", &CameraTrackPaths::camera_path),
};

// No entry names another choice, so a setting that is optional and empty is left out instead of
// being sent as null.
template <>
constexpr auto kFields<VideoSettings> = std::tuple{
    field("width", &VideoSettings::width),
    field("height", &VideoSettings::height),
    field("fps", &VideoSettings::fps),
    field("codec", &VideoSettings::codec),
    field("bitrate", &VideoSettings::bitrate),
    field("keyframe_interval_seconds", &VideoSettings::keyframe_interval_seconds),
};

template <>
constexpr auto kFields<AudioSettings> = std::tuple{
    field("system_audio", &AudioSettings::system_audio),
    field("microphone", &AudioSettings::microphone),
    field("microphone_id", &AudioSettings::microphone_id),
    field("voice_processing", &AudioSettings::voice_processing),
};

// The cursor and toolbar switches travel in objects of their own, written beside this table.
template <>
constexpr auto kFields<StartCaptureParams> = std::tuple{
    field("session_id", &StartCaptureParams::session_id),
    field("output_path", &StartCaptureParams::output_path),
    field("cursor_track_path", &StartCaptureParams::cursor_track_path),
    field("keystroke_track_path", &StartCaptureParams::keystroke_track_path),
    field("camera_track", &StartCaptureParams::camera_track),
    field("hide_menu_bar", &StartCaptureParams::hide_menu_bar),
    field("container", &StartCaptureParams::container),
    field("source", &StartCaptureParams::source),
    field("video", &StartCaptureParams::video),
    field("audio", &StartCaptureParams::audio),
    field("camera", &StartCaptureParams::camera),
    field("effects", &StartCaptureParams::effects),
};

// The same two keys that display_thumbnail in media.cpp writes by hand; a renamed key has to
// change in both places.
template <>
constexpr auto kFields<DisplayThumbnailParams> = std::tuple{
    field("display_id", &DisplayThumbnailParams::display_id),
    field("max_width", &DisplayThumbnailParams::max_width),
};

// Also matches a hand-written object, the one in window_thumbnail in media.cpp.
template <>
constexpr auto kFields<WindowThumbnailParams> = std::tuple{
    field("window_id", &WindowThumbnailParams::window_id),
    field("max_width", &WindowThumbnailParams::max_width),
};

template <>
constexpr auto kFields<AppIconParams> = std::tuple{
    field("bundle_id", &AppIconParams::bundle_id),
    field("size", &AppIconParams::size),
};

// As in the other tables, a member added to the struct reaches the wire only once it has a line
// here.
template <>
constexpr auto kFields<SelectAreaParams> = std::tuple{
    field("aspect_ratio", &SelectAreaParams::aspect_ratio),
    field("purpose", &SelectAreaParams::purpose),
    field("live", &SelectAreaParams::live),
    field("magnifier", &SelectAreaParams::magnifier),
};

// show_cursor sits at the top level here, while StartCaptureParams sends its own inside a nested
// cursor object.
template <>
constexpr auto kFields<StartScrollCaptureParams> = std::tuple{
    field("source", &StartScrollCaptureParams::source),
    field("show_cursor", &StartScrollCaptureParams::show_cursor),
};

template <>
constexpr auto kFields<FinishScrollCaptureParams> = std::tuple{
    field("output_path", &FinishScrollCaptureParams::output_path),
    field("format", &FinishScrollCaptureParams::format),
};

template <>
constexpr auto kFields<ShowCapturePreviewParams> = std::tuple{
    field("path", &ShowCapturePreviewParams::path),
    field("caption", &ShowCapturePreviewParams::caption),
    field("screenshot_id", &ShowCapturePreviewParams::screenshot_id),
};

template <>
constexpr auto kFields<PinImageParams> = std::tuple{
    field("path", &PinImageParams::path),
    field("scale", &PinImageParams::scale),
};

template <>
constexpr auto kFields<UpdateToolbarParams> = std::tuple{
    field("state", &UpdateToolbarParams::state),
    field("microphone_enabled", &UpdateToolbarParams::microphone_enabled),
    field("camera_enabled", &UpdateToolbarParams::camera_enabled),
    field("camera_visible", &UpdateToolbarParams::camera_visible),
};

// save_file_as in media.cpp builds an object with these same keys itself.
template <>
constexpr auto kFields<SaveFileAsParams> = std::tuple{
    field("path", &SaveFileAsParams::path),
    field("suggested_name", &SaveFileAsParams::suggested_name),
};

template <>
constexpr auto kFields<CopyImageParams> = std::tuple{
    field("path", &CopyImageParams::path),
    field("include_file_url", &CopyImageParams::include_file_url),
};

template <>
constexpr auto kFields<ReadTextParams> = std::tuple{
    field("path", &ReadTextParams::path),
    field("languages", &ReadTextParams::languages),
};

// Like the scroll capture, this keeps show_cursor beside the other keys, not in a cursor object.
template <>
constexpr auto kFields<TakeScreenshotParams> = std::tuple{
    field("source", &TakeScreenshotParams::source), field("output_path", &TakeScreenshotParams::output_path),
    field("format", &TakeScreenshotParams::format), field("show_cursor", &TakeScreenshotParams::show_cursor),
    field("live", &TakeScreenshotParams::live),
};

// The trims and the mute switch are always written: a trim that is not given as null.
template <>
constexpr auto kFields<ExportVideoParams> = std::tuple{
    field("job_id", &ExportVideoParams::job_id),
    field("input_path", &ExportVideoParams::input_path),
    field("output_path", &ExportVideoParams::output_path),
    field("container", &ExportVideoParams::container),
    field("preset", &ExportVideoParams::preset),
    field("target", &ExportVideoParams::target),
    field("camera_track", &ExportVideoParams::camera_track),
    field("cursor_track_path", &ExportVideoParams::cursor_track_path),
    field("trim_start_seconds", &ExportVideoParams::trim_start_seconds, WhenNone::Null),
    field("trim_end_seconds", &ExportVideoParams::trim_end_seconds, WhenNone::Null),
    field("mute", &ExportVideoParams::mute, WhenNone::Default),
    field("edits", &ExportVideoParams::edits),
    field("gif_fps", &ExportVideoParams::gif_fps),
    field("gif_max_width", &ExportVideoParams::gif_max_width),
};

}  // namespace

// Here and in the overloads below the position in the list ties a text to its enumerator: 0 is
// "mp4" and 1 is "mov". Reordering the enum without the list would send the wrong word and still
// compile.
std::string_view wire_text(ContainerFormat v) {
  return text_of(v, std::array<std::string_view, 2>{"mp4", "mov"});
}
std::string_view wire_text(VideoCodec v) {
  return text_of(v, std::array<std::string_view, 3>{"h264", "hevc", "prores422"});
}
std::string_view wire_text(ImageFormat v) {
  return text_of(v, std::array<std::string_view, 3>{"png", "jpeg", "heic"});
}
std::string_view wire_text(ExportPreset v) {
  // The array size must grow along with the list: too many texts fail to compile, but too few
  // leave empty ones at the end.
  return text_of(v, std::array<std::string_view, 8>{"passthrough", "small", "1080p", "high_quality", "4k", "audio_only",
                                                    "gif", "prores4444"});
}
std::string_view wire_text(AspectRatioOption v) {
  // Value 1 gives "16:9" and value 4 gives "9:16".
  return text_of(v, std::array<std::string_view, 5>{"free", "16:9", "4:3", "1:1", "9:16"});
}
std::string_view wire_text(SelectionPurpose v) {
  return text_of(v, std::array<std::string_view, 2>{"record", "screenshot"});
}
std::string_view wire_text(ToolbarRecordingState v) {
  return text_of(v, std::array<std::string_view, 2>{"recording", "paused"});
}

// Writes the type and only the members that belong to it, so a window_id left in a Display source
// never reaches the wire.
nlohmann::json to_params(const CaptureSource& v) {
  switch (v.type) {
    case CaptureSource::Type::Display: return {{"type", "display"}, {"display_id", v.display_id}};
    case CaptureSource::Type::Window: return {{"type", "window"}, {"window_id", v.window_id}};
    // The area needs its display as well as the rectangle, which goes out as an object with x, y,
    // width and height.
    case CaptureSource::Type::Area: return {{"type", "area"}, {"display_id", v.display_id}, {"rect", wire(v.rect)}};
    case CaptureSource::Type::Camera: {
      nlohmann::json out = {{"type", "camera"}};
      // Without an id the request is just {"type":"camera"}; the key is left out, not sent as
      // null.
      if (v.camera_id) out["camera_id"] = *v.camera_id;
      return out;
    }
    case CaptureSource::Type::Device: return {{"type", "device"}, {"device_id", v.device_id}};
  }
  // Reached only if type holds a number that no case names; the source is then written as null.
  return nullptr;
}

// The table covers the plain members; the cursor and toolbar objects are added afterwards and
// appear only when their switches were given.
nlohmann::json to_params(const StartCaptureParams& v) {
  nlohmann::json out = write_record(v);
  if (v.show_cursor) out["cursor"] = {{"show_cursor", *v.show_cursor}};
  // The toolbar object hangs on show_toolbar alone: a compact_toolbar given without it is dropped.
  // A show_toolbar of false is still sent, as {"show":false}.
  if (v.show_toolbar) {
    out["toolbar"] = {{"show", *v.show_toolbar}};
    // Adds to the object made just above: show true with compact false gives
    // {"show":true,"compact":false}.
    if (v.compact_toolbar) out["toolbar"]["compact"] = *v.compact_toolbar;
  }
  return out;
}

// This and the one-line overloads after it make the tables usable from outside, since kFields and
// write_record are private to this source file.
nlohmann::json to_params(const DisplayThumbnailParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const WindowThumbnailParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const AppIconParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const SelectAreaParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const StartScrollCaptureParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const FinishScrollCaptureParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const ShowCapturePreviewParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const PinImageParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const UpdateToolbarParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const SaveFileAsParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const CopyImageParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const ReadTextParams& v) {
  return write_record(v);
}
nlohmann::json to_params(const TakeScreenshotParams& v) {
  return write_record(v);
}
// With no trims and no mute given, the object still holds both trim keys as null and mute as
// false, while an absent gif_fps leaves no key.
nlohmann::json to_params(const ExportVideoParams& v) {
  return write_record(v);
}

// The inner braces make a key and value pair, so the result is {"path":"a.mov"}; with single
// braces it would be the array ["path","a.mov"]. The three helpers below rely on the same form.
nlohmann::json path_params(std::string path) {
  return {{"path", std::move(path)}};
}
nlohmann::json job_params(std::string job_id) {
  return {{"job_id", std::move(job_id)}};
}
// The argument must already be base64 text; nothing is encoded here.
nlohmann::json png_params(std::string png_base64) {
  return {{"png_base64", std::move(png_base64)}};
}
// An empty text is still written, as {"text":""}.
nlohmann::json text_params(std::string text) {
  return {{"text", std::move(text)}};
}

}  // namespace kovane::native
