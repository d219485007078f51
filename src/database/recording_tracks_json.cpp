/*
 * Converts camera tracks, keystroke tracks and zoom segments between JSON text and their structs.
 * Parsing goes from text to a Node tree, then through Fields to one typed reader per member, and
 * the first failure is returned as a string without a partial result. Writing goes the other way:
 * templates build a tree for either nlohmann JSON type, and the serialize functions turn the
 * ordered one into compact text. The key names and the easing words are shared by both directions,
 * so a change to one side needs the same change on the other.
 */
#include <nlohmann/json.hpp>

#include "database/json_reading.h"
#include "database/recording_tracks.h"
#include "filesystem/regular_file.h"

namespace kovane::database {
namespace {

using namespace json_reading;

// Indexed by the numeric value of ExportEasing when writing and handed to read_enum when parsing,
// so 0 is written as "smooth" and 1 as "linear". A new easing needs its word here at the matching
// position, or the writer would index past the end.
constexpr std::array<std::string_view, 2> kEasingWords{"smooth", "linear"};

// Reads a required member with `reader`, returning from the enclosing reader on failure.
#define KOVANE_READ_FIELD(target, fields, key, reader)   \
  do {                                                   \
    auto found_ = (fields).required(key);                \
    if (!found_) return std::unexpected(found_.error()); \
    auto value_ = reader(**found_);                      \
    if (!value_) return std::unexpected(value_.error()); \
    (target) = std::move(*value_);                       \
  } while (false)

// Members are read in the order written, so an object lacking both reports the missing "start" and
// never gets to "end".
Read<TimeRange> read_time_range(const Node& node) {
  auto fields = Fields::of(node);
  if (!fields) return std::unexpected(fields.error());
  TimeRange range;
  KOVANE_READ_FIELD(range.start, *fields, "start", read_number);
  KOVANE_READ_FIELD(range.end, *fields, "end", read_number);
  return range;
}

Read<CropRect> read_crop_rect(const Node& node) {
  auto fields = Fields::of(node);
  if (!fields) return std::unexpected(fields.error());
  CropRect rect;
  KOVANE_READ_FIELD(rect.x, *fields, "x", read_number);
  KOVANE_READ_FIELD(rect.y, *fields, "y", read_number);
  KOVANE_READ_FIELD(rect.width, *fields, "width", read_number);
  KOVANE_READ_FIELD(rect.height, *fields, "height", read_number);
  return rect;
}

// The nested rect goes through read_crop_rect as just another reader, so an error inside it leaves
// this function unchanged, with no segment built.
Read<ZoomSegment> read_zoom_segment(const Node& node) {
  auto fields = Fields::of(node);
  if (!fields) return std::unexpected(fields.error());
  ZoomSegment segment;
  KOVANE_READ_FIELD(segment.start, *fields, "start", read_number);
  KOVANE_READ_FIELD(segment.end, *fields, "end", read_number);
  KOVANE_READ_FIELD(segment.rect, *fields, "rect", read_crop_rect);
  // The lambda fixes the word table so that the macro can call it with a node alone. Its comma
  // sits inside parentheses, so the preprocessor still sees four macro arguments.
  KOVANE_READ_FIELD(segment.easing, *fields, "easing",
                    [](const Node& n) { return read_enum<ExportEasing>(n, kEasingWords); });
  return segment;
}

// Applies read_item to the elements in order and gives up at the first that fails, so a bad third
// element discards the two already read.
template <class T, class F>
Read<std::vector<T>> read_list(const Node& node, F&& read_item) {
  // A JSON null is refused here as well; an empty array passes and gives an empty vector.
  if (node.kind != Node::Kind::Array) return std::unexpected(std::string("invalid type: expected a sequence"));
  std::vector<T> items;
  items.reserve(node.items.size());
  for (const auto& item : node.items) {
    auto value = read_item(item);
    if (!value) return std::unexpected(value.error());
    items.push_back(std::move(*value));
  }
  return items;
}

// Binds the spelling table of E into a reader that takes only a node, the shape KOVANE_READ_FIELD
// expects.
template <class E>
auto settings_enum_reader() {
  return [](const Node& n) { return read_enum<E>(n, settings::EnumSpellings<E>::names); };
}

}  // namespace

// Every member but "hidden" is required. The track is filled step by step, but it is returned only
// after the last read has succeeded.
std::expected<CameraTrack, std::string> parse_camera_track(std::string_view text) {
  auto root = parse_text(text);
  if (!root) return std::unexpected(root.error());
  auto fields = Fields::of(*root);
  if (!fields) return std::unexpected(fields.error());
  CameraTrack track;
  KOVANE_READ_FIELD(track.screen_path, *fields, "screen_path", read_string);
  KOVANE_READ_FIELD(track.camera_path, *fields, "camera_path", read_string);
  KOVANE_READ_FIELD(track.width, *fields, "width", read_u32);
  KOVANE_READ_FIELD(track.height, *fields, "height", read_u32);
  KOVANE_READ_FIELD(track.mirror, *fields, "mirror", read_bool);
  KOVANE_READ_FIELD(track.position, *fields, "position", settings_enum_reader<settings::CameraOverlayPosition>());
  KOVANE_READ_FIELD(track.shape, *fields, "shape", settings_enum_reader<settings::CameraOverlayShape>());
  KOVANE_READ_FIELD(track.size, *fields, "size", settings_enum_reader<settings::CameraOverlaySize>());
  // A missing "hidden" leaves the list empty. An explicit null counts as present and fails in
  // read_list, because its kind is not Array.
  if (const Node* hidden = fields->find("hidden")) {
    auto ranges = read_list<TimeRange>(*hidden, read_time_range);
    if (!ranges) return std::unexpected(ranges.error());
    track.hidden = std::move(*ranges);
  }
  return track;
}

// Only "path" is required. When "shown", "hidden" or "baked" is missing, the track keeps the value
// it was constructed with.
std::expected<KeystrokeTrack, std::string> parse_keystroke_track(std::string_view text) {
  auto root = parse_text(text);
  if (!root) return std::unexpected(root.error());
  auto fields = Fields::of(*root);
  if (!fields) return std::unexpected(fields.error());
  KeystrokeTrack track;
  KOVANE_READ_FIELD(track.path, *fields, "path", read_string);
  if (const Node* shown = fields->find("shown")) {
    auto value = read_bool(*shown);
    if (!value) return std::unexpected(value.error());
    track.shown = *value;
  }
  if (const Node* hidden = fields->find("hidden")) {
    auto value = read_u32_list(*hidden);
    if (!value) return std::unexpected(value.error());
    track.hidden = std::move(*value);
  }
  // Null is treated like a missing key here, because keystroke_track_to_json writes null for a
  // track without baked entries. An empty array is different: it sets baked to an empty list.
  if (const Node* baked = fields->find("baked"); baked && !baked->is_null()) {
    auto value = read_u32_list(*baked);
    if (!value) return std::unexpected(value.error());
    track.baked = std::move(*value);
  }
  return track;
}

// The root must be the array itself: "[]" gives no segments, while an object at the root is an
// error.
std::expected<std::vector<ZoomSegment>, std::string> parse_zoom_segments(std::string_view text) {
  auto root = parse_text(text);
  if (!root) return std::unexpected(root.error());
  return read_list<ZoomSegment>(*root, read_zoom_segment);
}

#undef KOVANE_READ_FIELD

template <class Json>
Json time_ranges_to_json(const std::vector<TimeRange>& ranges) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  auto out = Json::array();
  // Each inner pair starts with a string, which is what makes nlohmann build an object from the
  // braces instead of nested arrays.
  for (const auto& range : ranges) out.push_back({{"start", range.start}, {"end", range.end}});
  return out;
}

template <class Json>
Json camera_track_to_json(const CameraTrack& track) {
  return {{"screen_path", track.screen_path},
          {"camera_path", track.camera_path},
          {"width", track.width},
          {"height", track.height},
          {"mirror", track.mirror},
          {"position", settings::enum_name(track.position)},
          {"shape", settings::enum_name(track.shape)},
          {"size", settings::enum_name(track.size)},
          {"hidden", time_ranges_to_json<Json>(track.hidden)}};
}

template <class Json>
Json keystroke_track_to_json(const KeystrokeTrack& track) {
  Json out{{"path", track.path}, {"shown", track.shown}, {"hidden", track.hidden}};
  // The key is written in both cases. Both branches are wrapped in Json so that the conditional
  // has a single type.
  out["baked"] = track.baked ? Json(*track.baked) : Json(nullptr);
  return out;
}

template <class Json>
Json zoom_segments_to_json(const std::vector<ZoomSegment>& segments) {
  auto out = Json::array();
  for (const auto& s : segments) {
    out.push_back({{"start", s.start},
                   {"end", s.end},
                   {"rect", {{"x", s.rect.x}, {"y", s.rect.y}, {"width", s.rect.width}, {"height", s.rect.height}}},
                   {"easing", kEasingWords[static_cast<std::size_t>(s.easing)]}});
  }
  return out;
}

// The template bodies live in this source file, so each Json type that callers use has to be
// instantiated here; another type would compile against a declaration but fail to link.
#define KOVANE_TRACK_WRITERS(Json)                                        \
  template Json time_ranges_to_json<Json>(const std::vector<TimeRange>&); \
  template Json camera_track_to_json<Json>(const CameraTrack&);           \
  template Json keystroke_track_to_json<Json>(const KeystrokeTrack&);     \
  template Json zoom_segments_to_json<Json>(const std::vector<ZoomSegment>&)
KOVANE_TRACK_WRITERS(nlohmann::json);
KOVANE_TRACK_WRITERS(nlohmann::ordered_json);
#undef KOVANE_TRACK_WRITERS

// The paths in these tracks are the program's own (folders it made, names from UUIDs), so a
// byte that is not UTF-8 cannot occur; replacing it keeps the writer from ever throwing.
std::string compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Using ordered_json keeps the keys in the order they are listed in the builder; nlohmann::json
// would sort them.
std::string serialize_camera_track(const CameraTrack& track) {
  return compact(camera_track_to_json<nlohmann::ordered_json>(track));
}
std::string serialize_keystroke_track(const KeystrokeTrack& track) {
  return compact(keystroke_track_to_json<nlohmann::ordered_json>(track));
}
std::string serialize_zoom_segments(const std::vector<ZoomSegment>& segments) {
  return compact(zoom_segments_to_json<nlohmann::ordered_json>(segments));
}

// Passes the track through only if both the screen and the camera file are regular files at the
// moment of the call. An empty input and a missing file give the same empty result, so callers
// cannot tell them apart.
std::optional<CameraTrack> camera_track_if_present(std::optional<CameraTrack> track) {
  if (!track || !filesystem::is_regular_file(track->screen_path) || !filesystem::is_regular_file(track->camera_path))
    return std::nullopt;
  return track;
}

}  // namespace kovane::database
