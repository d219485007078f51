/*
 * Converts Settings to and from JSON by running visitors over the field lists. Both inputs, text
 * and a parsed JSON value, first become a Node tree, which read_record and read_value then walk
 * recursively, with the first error ending the read and coming back as text. In the other
 * direction ValueWriter builds the JSON value, ordered for the stored text and sorted by key for
 * settings_to_value. The enum and camera helpers at the end use the same spellings for single
 * values.
 */
#include "settings/settings_json.h"

#include <limits>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "settings/json_node.h"
#include "settings/settings_fields.h"
#include "video/edits_json.h"
#include "video/json_reader.h"

namespace kovane::settings {
namespace {

using json_text::Node;

// Lets read_value and to_value pick out optional fields at compile time.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class E>
constexpr bool is_enum_v = std::is_enum_v<E>;

template <class E>
std::string expected_spellings() {
  return video::reading::expected_names(EnumSpellings<E>::names);
}

// For example, a string "x" given for fps yields: invalid type: string "x", expected u32, followed
// by the position when the node came from text.
std::string invalid_type(const Node& n, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}{}", json_text::describe(n), expected, json_text::at(n));
}

// Accepts the spelling as a plain string or as the single key of a map whose value is null, so
// "name" and {"name": null} read alike.
template <class E>
std::expected<E, std::string> read_enum(const Node& n) {
  const Node* spelling_node = &n;
  if (n.kind == Node::Kind::Object) {
    if (n.members.size() != 1) {
      return std::unexpected(fmt::format("invalid value: map, expected map with a single key{}", json_text::at(n)));
    }
    // The key is checked before its value, so an unknown spelling is reported even when the value
    // is wrong too.
    const auto& [key, unit] = n.members.front();
    auto found = enum_from_name<E>(key);
    if (!found) {
      return std::unexpected(
          fmt::format("unknown variant `{}`, expected {}{}", key, expected_spellings<E>(), json_text::at(unit)));
    }
    if (!unit.is_null()) return std::unexpected(invalid_type(unit, "unit variant"));
    return *found;
  }
  if (!spelling_node->is_string()) return std::unexpected(invalid_type(n, "string or map"));
  auto found = enum_from_name<E>(n.text);
  if (!found) {
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected {}{}", n.text, expected_spellings<E>(), json_text::at(n)));
  }
  return *found;
}

// Accepts both integer kinds and checks the range before narrowing: for u8, 255 passes while 256
// and -1 are refused. A Float node is a wrong type here, even when its value is whole.
template <class T>
std::expected<T, std::string> read_unsigned(const Node& n, std::string_view type_name) {
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (n.kind == Node::Kind::Uint) {
    if (n.unsigned_integer > max) {
      return std::unexpected(
          fmt::format("invalid value: integer `{}`, expected {}{}", n.unsigned_integer, type_name, json_text::at(n)));
    }
    return static_cast<T>(n.unsigned_integer);
  }
  if (n.kind == Node::Kind::Int) {
    if (n.integer < 0 || static_cast<std::uint64_t>(n.integer) > max) {
      return std::unexpected(
          fmt::format("invalid value: integer `{}`, expected {}{}", n.integer, type_name, json_text::at(n)));
    }
    return static_cast<T>(n.integer);
  }
  return std::unexpected(invalid_type(n, type_name));
}

// Declared ahead because FieldAt calls it, while its definition calls read_record, which uses
// FieldAt.
template <class T>
std::expected<T, std::string> read_value(const Node& n);

template <class T>
std::expected<T, std::string> read_record(const Node& n);

// Reads the field at `index` of a record, walking the field list.
template <class R>
struct FieldAt {
  // The visitor is called for every field, and seen counts the calls until it equals index; only
  // that field is assigned.
  std::size_t index;
  const Node& node;
  std::size_t seen = 0;
  // Empty means success; on failure the field keeps the value it had.
  std::string error;
  template <class F>
  void operator()(std::string_view, F& field) {
    if (seen++ != index) return;
    auto value = read_value<F>(node);
    if (!value) {
      error = value.error();
    } else {
      field = std::move(*value);
    }
  }
};

// Run once per record to turn the field list into names that can be searched by key; a name's
// place in the vector is the index FieldAt expects.
struct FieldNames {
  std::vector<std::string_view> names;
  template <class F>
  void operator()(std::string_view name, F&) {
    names.push_back(name);
  }
};

template <class T>
std::expected<T, std::string> read_record(const Node& n) {
  // Fields the input does not mention keep these defaults, so {"fps": 60} gives a
  // RecordingSettings that differs from the defaults at most in fps.
  T record = fields::record_default<T>();
  FieldNames names;
  fields::Record<T>::visit(names, record);
  const auto read_field = [&](std::size_t index, const Node& value) -> std::string {
    FieldAt<T> reader{index, value};
    fields::Record<T>::visit(reader, record);
    return reader.error;
  };
  // An array fills the fields by position. A shorter one is accepted and leaves the rest at their
  // defaults; a longer one is refused.
  if (n.kind == Node::Kind::Array) {
    if (n.items.size() > names.names.size()) {
      return std::unexpected(
          fmt::format("invalid length {}, expected fewer elements in array{}", n.items.size(), json_text::at(n)));
    }
    for (std::size_t i = 0; i < n.items.size(); ++i) {
      auto error = read_field(i, n.items[i]);
      if (!error.empty()) return std::unexpected(error);
    }
    return record;
  }
  if (n.kind != Node::Kind::Object) return std::unexpected(invalid_type(n, fields::Record<T>::name));
  // Tracks known keys already met, so {"fps": 30, "fps": 60} is refused at the second fps. Unknown
  // keys are skipped before this check and may repeat.
  std::vector<bool> present(names.names.size(), false);
  for (const auto& [key, value] : n.members) {
    std::size_t index = 0;
    while (index < names.names.size() && names.names[index] != key) ++index;
    if (index == names.names.size()) continue;  // unknown keys are skipped
    if (present[index]) return std::unexpected(fmt::format("duplicate field `{}`{}", key, json_text::at(value)));
    present[index] = true;
    auto error = read_field(index, value);
    if (!error.empty()) return std::unexpected(error);
  }
  return record;
}

template <class T>
std::expected<T, std::string> read_value(const Node& n) {
  // The branches run from special to general. The last one takes any remaining type as a record,
  // so a new kind of field needs its own branch or a Record specialization to compile.
  if constexpr (is_optional<T>::value) {
    // Null has to be caught before the inner type is read, since a number or string would refuse
    // it.
    if (n.is_null()) return T{};
    auto inner = read_value<typename T::value_type>(n);
    if (!inner) return std::unexpected(inner.error());
    return T(std::move(*inner));
  } else if constexpr (std::is_same_v<T, bool>) {
    if (n.kind != Node::Kind::Bool) return std::unexpected(invalid_type(n, "a boolean"));
    return n.boolean;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return read_unsigned<std::uint8_t>(n, "u8");
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return read_unsigned<std::uint32_t>(n, "u32");
  } else if constexpr (std::is_same_v<T, double>) {
    // Any number kind will do, so 2 and 2.0 are both accepted.
    if (!n.is_number()) return std::unexpected(invalid_type(n, "f64"));
    return n.as_double();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!n.is_string()) return std::unexpected(invalid_type(n, "a string"));
    return n.text;
  } else if constexpr (std::is_enum_v<T>) {
    return read_enum<T>(n);
  } else {
    return read_record<T>(n);
  }
}

// Builds a JSON value (ordered or sorted) from the field list.
template <class Json>
struct ValueWriter {
  Json out = Json::object();

  template <class F>
  static Json to_value(const F& field) {
    // Mirrors the branches of read_value, so an absent optional becomes null and an enum becomes
    // its spelling, and both can be read back.
    if constexpr (is_optional<F>::value) {
      if (!field) return Json(nullptr);
      return to_value(*field);
    } else if constexpr (std::is_enum_v<F>) {
      return Json(std::string(enum_name(field)));
    } else if constexpr (fields::IsRecord<F>) {
      ValueWriter<Json> inner;
      // visit needs a mutable reference while field is const, so a copy is walked; the visitor
      // only reads it.
      F copy = field;
      fields::Record<F>::visit(inner, copy);
      return std::move(inner.out);
    } else {
      return Json(field);
    }
  }

  template <class F>
  void operator()(std::string_view key, F& field) {
    // With ordered_json, keys stay in the order of insertion, which is the order of the field
    // list.
    out[std::string(key)] = to_value(field);
  }
};

}  // namespace

AppResult<std::string> serialize_settings(const Settings& settings) {
  try {
    // dump() throws on text that is not valid UTF-8, for instance in a path or the teleprompter
    // script; the catch turns that into an error result.
    return ValueWriter<nlohmann::ordered_json>::to_value(settings).dump();
  } catch (const std::exception& e) {
    return std::unexpected(app_error_from_json(e.what()));
  }
}

std::expected<Settings, std::string> parse_settings_json(std::string_view text) {
  // The tree keeps repeated keys, which lets read_record refuse them; a plain JSON value would
  // have dropped them already.
  auto tree = json_text::parse(text);
  if (!tree) return std::unexpected(tree.error());
  return read_record<Settings>(*tree);
}

std::expected<Settings, std::string> parse_settings_value(const nlohmann::json& value) {
  // Nodes built from a value carry no positions, so these errors name no line or column.
  return read_record<Settings>(json_text::from_json(value));
}

nlohmann::json settings_to_value(const Settings& settings) {
  return ValueWriter<nlohmann::json>::to_value(settings);
}

// A subset of the camera section: enabled and separate_track are left out.
nlohmann::json camera_overlay_to_value(const CameraSettings& camera) {
  nlohmann::json out = nlohmann::json::object();
  // Both arms are spelled as nlohmann::json because the conditional operator needs a common type.
  out["camera_id"] = camera.camera_id ? nlohmann::json(*camera.camera_id) : nlohmann::json(nullptr);
  out["mirror"] = camera.mirror;
  json_field_camera_position(out, camera.position);
  json_field_camera_shape(out, camera.shape);
  json_field_camera_size(out, camera.size);
  return out;
}

// This and the next two helpers fix both key and spelling, and replace an entry already under that
// key.
void json_field_camera_position(nlohmann::json& object, CameraOverlayPosition value) {
  object["position"] = std::string(enum_name(value));
}
void json_field_camera_shape(nlohmann::json& object, CameraOverlayShape value) {
  object["shape"] = std::string(enum_name(value));
}
void json_field_camera_size(nlohmann::json& object, CameraOverlaySize value) {
  object["size"] = std::string(enum_name(value));
}

template <class E>
std::expected<E, std::string> parse_enum_value(const nlohmann::json& value) {
  return read_enum<E>(json_text::from_json(value));
}

// The template body is visible only in this file, so other files can link only against the enums
// instantiated here. A new enum that is read elsewhere needs its own line.
#define KOVANE_ENUM_READER(E) template std::expected<E, std::string> parse_enum_value<E>(const nlohmann::json&)
KOVANE_ENUM_READER(AppearanceTheme);
KOVANE_ENUM_READER(MotionPreference);
KOVANE_ENUM_READER(RecordingResolution);
KOVANE_ENUM_READER(VideoQuality);
KOVANE_ENUM_READER(VideoCodec);
KOVANE_ENUM_READER(ContainerFormat);
KOVANE_ENUM_READER(ZoomIntensity);
KOVANE_ENUM_READER(CameraOverlayPosition);
KOVANE_ENUM_READER(CameraOverlayShape);
KOVANE_ENUM_READER(CameraOverlaySize);
KOVANE_ENUM_READER(ImageFormat);
KOVANE_ENUM_READER(ScreenshotDestination);
KOVANE_ENUM_READER(TempCleanup);
KOVANE_ENUM_READER(TeleprompterMode);
#undef KOVANE_ENUM_READER

std::expected<CameraOverlayShape, std::string> parse_camera_shape_value(const nlohmann::json& value) {
  return parse_enum_value<CameraOverlayShape>(value);
}

// Unlike the camera shape, the container goes through the video reader, so its error text comes
// from there.
std::expected<ContainerFormat, std::string> parse_container_value(const nlohmann::json& value) {
  return video::parse_container_value(value);
}

}  // namespace kovane::settings
