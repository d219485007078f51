/*
 * Reads recording configurations and capture sources from JSON and writes them back. Text is
 * parsed into a Node tree and a json value is converted into one, so both inputs go through the
 * same readers. Each record lists its keys as Field entries bound to the members of a local
 * struct, and read_fields fills them; the first fault stops the reading and travels up as a
 * message. Writing goes through the _to_json templates, with ordered_json for text and plain json
 * for values. Numeric ranges aren't judged here, apart from what fits a u32.
 */
#include "recorder/config_json.h"

#include <array>
#include <functional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "settings/json_node.h"
#include "settings/settings_json.h"

namespace kovane::recorder {
namespace {

using settings::json_text::Node;

std::string invalid_type(const Node& node, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}{}", settings::json_text::describe(node), expected,
                     settings::json_text::at(node));
}

std::expected<bool, std::string> read_bool(const Node& n) {
  if (n.kind != Node::Kind::Bool) return std::unexpected(invalid_type(n, "a boolean"));
  return n.boolean;
}

// Takes 0 to 4294967295 from either integer kind: 4294967295 is stored, 4294967296 and -1 are
// refused as values. A number of another kind is refused as a type, not rounded.
std::expected<std::uint32_t, std::string> read_u32(const Node& n) {
  constexpr std::uint64_t kMax = 4'294'967'295;
  if (n.kind == Node::Kind::Uint) {
    if (n.unsigned_integer <= kMax) return static_cast<std::uint32_t>(n.unsigned_integer);
    return std::unexpected(
        fmt::format("invalid value: integer `{}`, expected u32{}", n.unsigned_integer, settings::json_text::at(n)));
  }
  if (n.kind == Node::Kind::Int) {
    if (n.integer >= 0 && static_cast<std::uint64_t>(n.integer) <= kMax) return static_cast<std::uint32_t>(n.integer);
    return std::unexpected(
        fmt::format("invalid value: integer `{}`, expected u32{}", n.integer, settings::json_text::at(n)));
  }
  return std::unexpected(invalid_type(n, "u32"));
}

std::expected<double, std::string> read_f64(const Node& n) {
  if (!n.is_number()) return std::unexpected(invalid_type(n, "f64"));
  return n.as_double();
}

std::expected<std::string, std::string> read_string(const Node& n) {
  if (!n.is_string()) return std::unexpected(invalid_type(n, "a string"));
  return n.text;
}

// The settings document's own reader of its enumerations.
template <class E>
std::expected<E, std::string> read_enum(const Node& n) {
  return settings::parse_enum_value<E>(settings::json_text::to_json(n));
}

// read_fields complains of a missing key for Required alone. Optional and Defaulted differ on
// null: optional_field empties the member, while a Defaulted one hands null to its reader, and
// read_bool refuses it.
enum class Presence { Required, Optional, Defaulted };

// One declared field of a record: its key, presence, and how a present value is stored.
struct Field {
  std::string_view key;
  Presence presence;
  std::function<std::string(const Node&)> read;  // the fault, empty when the value was taken
};

// The returned closure holds a reference to `out`, so the record must outlive the Field and stay
// where it is. An empty string means success, so a reader's error text must not be empty.
template <class T, class Read>
Field field(std::string_view key, Presence presence, T& out, Read read) {
  return Field{key, presence, [&out, read](const Node& n) -> std::string {
                 auto value = read(n);
                 if (!value) return value.error();
                 out = std::move(*value);
                 return {};
               }};
}

// A missing key leaves the member as it was, and null clears it, so both end as nullopt in a fresh
// record.
template <class T, class Read>
Field optional_field(std::string_view key, std::optional<T>& out, Read read) {
  return Field{key, Presence::Optional, [&out, read](const Node& n) -> std::string {
                 if (n.is_null()) {
                   out.reset();
                   return {};
                 }
                 auto value = read(n);
                 if (!value) return value.error();
                 out = std::move(*value);
                 return {};
               }};
}

// Reads the members in document order (skipping `skip`), then names the first required key that
// was missing, in declared order.
std::string read_fields(const Node& n, std::string_view record, std::vector<Field>& fields,
                        std::string_view skip = {}) {
  if (!n.is_object()) return invalid_type(n, fmt::format("struct {}", record));
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, value] : n.members) {
    if (!skip.empty() && key == skip) continue;
    std::size_t i = 0;
    while (i < fields.size() && fields[i].key != key) ++i;
    // An unknown key is ignored, even when it is repeated, since `seen` covers declared fields
    // alone.
    if (i == fields.size()) continue;
    if (seen[i]) return fmt::format("duplicate field `{}`{}", key, settings::json_text::at(value));
    seen[i] = true;
    // Faults follow the document: in {"fps":"x"} the wrong type of fps is reported before the
    // missing source is.
    if (auto fault = fields[i].read(value); !fault.empty()) return fault;
  }
  // Runs after the members because a later one may still supply the key; for an empty object in
  // read_recording_config it names `source`.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required) {
      return fmt::format("missing field `{}`{}", fields[i].key, settings::json_text::at(n));
    }
  }
  return {};
}

std::expected<Rect, std::string> read_rect(const Node& n) {
  Rect rect;
  std::vector<Field> fields{field("x", Presence::Required, rect.x, read_f64),
                            field("y", Presence::Required, rect.y, read_f64),
                            field("width", Presence::Required, rect.width, read_f64),
                            field("height", Presence::Required, rect.height, read_f64)};
  if (auto fault = read_fields(n, "Rect", fields); !fault.empty()) return std::unexpected(fault);
  return rect;
}

std::expected<CameraOverlayConfig, std::string> read_camera(const Node& n) {
  CameraOverlayConfig camera;
  // Mirror, position, shape and size must be present although the struct has defaults for them;
  // separate_track may be missing and then stays false.
  std::vector<Field> fields{optional_field("camera_id", camera.camera_id, read_string),
                            field("mirror", Presence::Required, camera.mirror, read_bool),
                            field("position", Presence::Required, camera.position, read_enum<CameraOverlayPosition>),
                            field("shape", Presence::Required, camera.shape, read_enum<CameraOverlayShape>),
                            field("size", Presence::Required, camera.size, read_enum<CameraOverlaySize>),
                            field("separate_track", Presence::Defaulted, camera.separate_track, read_bool)};
  if (auto fault = read_fields(n, "CameraOverlayConfig", fields); !fault.empty()) return std::unexpected(fault);
  return camera;
}

// No key may be missing or null here, so a partial effects object is refused rather than filled
// with defaults.
std::expected<EffectsConfig, std::string> read_effects(const Node& n) {
  EffectsConfig effects;
  std::vector<Field> fields{field("cursor_highlight", Presence::Required, effects.cursor_highlight, read_bool),
                            field("click_effects", Presence::Required, effects.click_effects, read_bool),
                            field("magnifier", Presence::Required, effects.magnifier, read_bool),
                            field("magnifier_zoom", Presence::Required, effects.magnifier_zoom, read_f64),
                            field("keystrokes", Presence::Required, effects.keystrokes, read_bool),
                            field("keystrokes_all_keys", Presence::Required, effects.keystrokes_all_keys, read_bool)};
  if (auto fault = read_fields(n, "EffectsConfig", fields); !fault.empty()) return std::unexpected(fault);
  return effects;
}

// Used in both directions: reading casts the index to CaptureSource::Type and writing indexes by
// it, so the order must match the enumeration and a new type needs its name added.
constexpr std::array<std::string_view, 5> kSourceTypes{"display", "window", "area", "camera", "device"};

// The result type is taken from the reader's own std::expected, so one helper serves
// configurations and sources. The tree lives only for this call; readers must return values that
// own their data.
template <class Read>
std::expected<typename std::invoke_result_t<Read, const Node&>::value_type, std::string> read_text(
    std::string_view text, Read read) {
  auto tree = settings::json_text::parse(text);
  if (!tree) return std::unexpected(tree.error());
  return read(*tree);
}

// Writes `type` and then only the members of that kind, so stale values in the others don't get
// out. For a display with id 1, ordered_json gives {"type":"display","display_id":1}, while plain
// json sorts its keys and puts display_id first.
template <class Json>
Json source_to_json(const CaptureSource& source) {
  Json out = Json::object();
  out["type"] = kSourceTypes[static_cast<std::size_t>(source.type)];
  switch (source.type) {
    case CaptureSource::Type::Display: out["display_id"] = source.display_id; break;
    case CaptureSource::Type::Window: out["window_id"] = source.window_id; break;
    case CaptureSource::Type::Area: {
      out["display_id"] = source.display_id;
      Json rect = Json::object();
      rect["x"] = source.rect.x;
      rect["y"] = source.rect.y;
      rect["width"] = source.rect.width;
      rect["height"] = source.rect.height;
      out["rect"] = std::move(rect);
      break;
    }
    case CaptureSource::Type::Camera:
      // Written as null rather than left out; optional_field reads both back as empty.
      out["camera_id"] = source.camera_id ? Json(*source.camera_id) : Json(nullptr);
      break;
    case CaptureSource::Type::Device: out["device_id"] = source.device_id; break;
  }
  return out;
}

// Leaves out separate_track, so a configuration written with it true reads back as false.
template <class Json>
Json camera_to_json(const CameraOverlayConfig& camera) {
  Json out = Json::object();
  out["camera_id"] = camera.camera_id ? Json(*camera.camera_id) : Json(nullptr);
  out["mirror"] = camera.mirror;
  out["position"] = settings::enum_name(camera.position);
  out["shape"] = settings::enum_name(camera.shape);
  out["size"] = settings::enum_name(camera.size);
  return out;
}

// The keys must stay the same as in read_effects, which requires each of the six: one dropped here
// would make the written text unreadable.
template <class Json>
Json effects_to_json(const EffectsConfig& effects) {
  Json out = Json::object();
  out["cursor_highlight"] = effects.cursor_highlight;
  out["click_effects"] = effects.click_effects;
  out["magnifier"] = effects.magnifier;
  out["magnifier_zoom"] = effects.magnifier_zoom;
  out["keystrokes"] = effects.keystrokes;
  out["keystrokes_all_keys"] = effects.keystrokes_all_keys;
  return out;
}

// Gives the key a null when there is no value, which keeps the top-level keys of the written text
// the same for every configuration.
template <class T>
nlohmann::ordered_json optional_value(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Reads in two passes, because `type` decides which other keys count and may stand anywhere in the
// object. With {"display_id":1,"window_id":7,"type":"display"} the first pass finds the kind, and
// the second stores display_id and ignores window_id as unknown.
std::expected<CaptureSource, std::string> read_capture_source(const Node& n) {
  if (!n.is_object()) return std::unexpected(invalid_type(n, "internally tagged enum CaptureSource"));
  const Node* type = nullptr;
  for (const auto& [key, value] : n.members) {
    if (key != "type") continue;
    // read_fields skips `type`, so a repeated one has to be caught here.
    if (type) return std::unexpected(fmt::format("duplicate field `type`{}", settings::json_text::at(value)));
    type = &value;
  }
  if (!type) return std::unexpected(fmt::format("missing field `type`{}", settings::json_text::at(n)));
  // Size 5 lies one past the last index and stands for no match; a `type` that isn't a string
  // keeps it.
  std::size_t kind = kSourceTypes.size();
  if (type->is_string()) {
    for (std::size_t i = 0; i < kSourceTypes.size(); ++i) {
      if (kSourceTypes[i] == type->text) kind = i;
    }
  }
  if (kind == kSourceTypes.size()) {
    const std::string shown =
        type->is_string() ? fmt::format("`{}`", type->text) : settings::json_text::describe(*type);
    return std::unexpected(
        fmt::format("unknown variant {}, expected one of `display`, `window`, `area`, `camera`, "
                    "`device`{}",
                    shown, settings::json_text::at(*type)));
  }
  CaptureSource source;
  source.type = static_cast<CaptureSource::Type>(kind);
  std::vector<Field> fields;
  switch (source.type) {
    case CaptureSource::Type::Display:
      fields.push_back(field("display_id", Presence::Required, source.display_id, read_u32));
      break;
    case CaptureSource::Type::Window:
      fields.push_back(field("window_id", Presence::Required, source.window_id, read_u32));
      break;
    case CaptureSource::Type::Area:
      fields.push_back(field("display_id", Presence::Required, source.display_id, read_u32));
      fields.push_back(field("rect", Presence::Required, source.rect, read_rect));
      break;
    // The one kind that needs no key beside `type`; without camera_id the source carries no
    // identifier.
    case CaptureSource::Type::Camera:
      fields.push_back(optional_field("camera_id", source.camera_id, read_string));
      break;
    case CaptureSource::Type::Device:
      fields.push_back(field("device_id", Presence::Required, source.device_id, read_string));
      break;
  }
  if (auto fault = read_fields(n, "CaptureSource", fields, "type"); !fault.empty()) return std::unexpected(fault);
  return source;
}

// Required keys get no help from the defaults in RecordingConfig: a text without fps fails, though
// the struct says 30.
std::expected<RecordingConfig, std::string> read_recording_config(const Node& n) {
  RecordingConfig c;
  // Defaulted fields read a missing key as false.
  c.microphone_noise_reduction = c.smooth_cursor = c.cursor_track = false;
  // The declared order decides which missing key is named first, and it is also the order in which
  // serialize_recording_config writes.
  std::vector<Field> fields{
      field("source", Presence::Required, c.source, read_capture_source),
      field("resolution", Presence::Required, c.resolution, read_enum<RecordingResolution>),
      field("fps", Presence::Required, c.fps, read_u32),
      field("quality", Presence::Required, c.quality, read_enum<VideoQuality>),
      field("codec", Presence::Required, c.codec, read_enum<VideoCodec>),
      field("container", Presence::Required, c.container, read_enum<ContainerFormat>),
      optional_field("bitrate_kbps", c.bitrate_kbps, read_u32),
      field("keyframe_interval_seconds", Presence::Required, c.keyframe_interval_seconds, read_f64),
      field("system_audio", Presence::Required, c.system_audio, read_bool),
      field("microphone", Presence::Required, c.microphone, read_bool),
      optional_field("microphone_id", c.microphone_id, read_string),
      field("microphone_noise_reduction", Presence::Defaulted, c.microphone_noise_reduction, read_bool),
      field("show_cursor", Presence::Required, c.show_cursor, read_bool),
      field("smooth_cursor", Presence::Defaulted, c.smooth_cursor, read_bool),
      field("cursor_track", Presence::Defaulted, c.cursor_track, read_bool),
      optional_field("title", c.title, read_string),
      optional_field("camera", c.camera, read_camera),
      optional_field("effects", c.effects, read_effects),
  };
  if (auto fault = read_fields(n, "RecordingConfig", fields); !fault.empty()) return std::unexpected(fault);
  return c;
}

// Accepting the text doesn't make it a recordable configuration: fps 25 is read without a fault,
// and validate_config refuses it.
std::expected<RecordingConfig, std::string> deserialize_recording_config(std::string_view text) {
  return read_text(text, read_recording_config);
}

std::expected<CaptureSource, std::string> deserialize_capture_source(std::string_view text) {
  return read_text(text, read_capture_source);
}

// A json object holds each key once, so the duplicate checks in the shared readers can't fire on
// this path.
std::expected<RecordingConfig, std::string> deserialize_recording_config_value(const nlohmann::json& value) {
  return read_recording_config(settings::json_text::from_json(value));
}

std::expected<CaptureSource, std::string> deserialize_capture_source_value(const nlohmann::json& value) {
  return read_capture_source(settings::json_text::from_json(value));
}

// ordered_json keeps keys in the order they are first assigned, so moving a line changes the text.
// The dump is compact, with no line breaks or padding.
std::string serialize_recording_config(const RecordingConfig& c) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["source"] = source_to_json<nlohmann::ordered_json>(c.source);
  out["resolution"] = settings::enum_name(c.resolution);
  out["fps"] = c.fps;
  out["quality"] = settings::enum_name(c.quality);
  out["codec"] = settings::enum_name(c.codec);
  out["container"] = settings::enum_name(c.container);
  out["bitrate_kbps"] = optional_value(c.bitrate_kbps);
  out["keyframe_interval_seconds"] = c.keyframe_interval_seconds;
  out["system_audio"] = c.system_audio;
  out["microphone"] = c.microphone;
  out["microphone_id"] = optional_value(c.microphone_id);
  out["microphone_noise_reduction"] = c.microphone_noise_reduction;
  out["show_cursor"] = c.show_cursor;
  out["smooth_cursor"] = c.smooth_cursor;
  out["cursor_track"] = c.cursor_track;
  out["title"] = optional_value(c.title);
  out["camera"] = c.camera ? camera_to_json<nlohmann::ordered_json>(*c.camera) : nlohmann::ordered_json(nullptr);
  out["effects"] = c.effects ? effects_to_json<nlohmann::ordered_json>(*c.effects) : nlohmann::ordered_json(nullptr);
  // Titles and identifiers come from the page as valid UTF-8; a stray byte is replaced, not fatal.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Replaces invalid UTF-8 too, since dump throws on it by default.
std::string serialize_capture_source(const CaptureSource& source) {
  return source_to_json<nlohmann::ordered_json>(source).dump(-1, ' ', false,
                                                             nlohmann::ordered_json::error_handler_t::replace);
}

// Plain json sorts its keys, so the order differs from the text form: display_id comes before
// `type`.
nlohmann::json serialize_capture_source_value(const CaptureSource& source) {
  return source_to_json<nlohmann::json>(source);
}

// The template's body is in this source file, so other files can link only to the instantiations
// below; a further Json type needs a line of its own.
template <class Json>
Json write_capture_source_json(const CaptureSource& source) {
  return source_to_json<Json>(source);
}

template nlohmann::json write_capture_source_json<nlohmann::json>(const CaptureSource&);
template nlohmann::ordered_json write_capture_source_json<nlohmann::ordered_json>(const CaptureSource&);

nlohmann::json camera_overlay_to_value(const CameraOverlayConfig& camera) {
  return camera_to_json<nlohmann::json>(camera);
}

nlohmann::json effects_to_value(const EffectsConfig& effects) {
  return effects_to_json<nlohmann::json>(effects);
}

}  // namespace kovane::recorder
