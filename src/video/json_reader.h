#pragma once

// The reading rules every record of the edit document follows, shared by its readers. A record
// is a JSON object (keys visited in the value's order, which is ascending byte order; unknown
// keys skipped; the required keys reported in declaration order) or a JSON array of its values in
// declaration order. Two routes read the same documents: a JSON value (a command argument) and
// the buffered copy an internally tagged record holds (a project clip, a frame background); they
// differ only in the texts of an over-long array and in what a unit enumeration value accepts.
// The first failure is the whole reading's message.

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "video/edits.h"
#include "video/edits_json.h"
#include "video/wire_names.h"

namespace kovane::video::reading {

using nlohmann::json;

enum class Route { Value, Buffered };

template <class T>
using Read = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

// How a message names the value it found: "null", "boolean `true`", "integer `3`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string unexpected_text(const json& value);

// The names an enumeration accepts: "`a` or `b`", or "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

std::unexpected<std::string> invalid_type(const json& found, std::string_view expected);
std::unexpected<std::string> invalid_value(std::string_view found, std::string_view expected);
std::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected);
// An array longer than the record: "fewer elements in array" for a JSON value, "{} elements in
// sequence" with the record's member count for the buffered copy.
std::unexpected<std::string> too_long(Route route, std::size_t length, std::size_t members);
std::unexpected<std::string> missing_field(std::string_view key);
std::unexpected<std::string> unknown_variant(std::string_view name, std::span<const std::string_view> names);

Status read_value(const json& v, Route route, double& out);
Status read_value(const json& v, Route route, bool& out);
Status read_value(const json& v, Route route, std::string& out);

// Records of this model; defined beside their types' readers.
Status read_value(const json& v, Route route, TimeRange& out);
Status read_value(const json& v, Route route, CropRect& out);
Status read_value(const json& v, Route route, SpeedRegion& out);
Status read_value(const json& v, Route route, TitleOverlay& out);
Status read_value(const json& v, Route route, ZoomSegment& out);
Status read_value(const json& v, Route route, VideoRegion& out);
Status read_value(const json& v, Route route, FrameBackground& out);
Status read_value(const json& v, Route route, FrameStyle& out);
Status read_value(const json& v, Route route, CursorStyle& out);
Status read_value(const json& v, Route route, CameraPlacement& out);
Status read_value(const json& v, Route route, CameraLayout& out);
Status read_value(const json& v, Route route, BackgroundBlur& out);
Status read_value(const json& v, Route route, CameraEdits& out);
Status read_value(const json& v, Route route, AudioFades& out);
Status read_value(const json& v, Route route, MusicDuck& out);
Status read_value(const json& v, Route route, MusicTrack& out);
Status read_value(const json& v, Route route, CaptionSegment& out);
Status read_value(const json& v, Route route, CaptionStyle& out);
Status read_value(const json& v, Route route, CaptionTrack& out);
Status read_value(const json& v, Route route, VideoEdits& out);
Status read_value(const json& v, Route route, ExportClip& out);
Status read_value(const json& v, Route route, SubtitleFiles& out);
Status read_value(const json& v, Route route, ZoomChoice& out);
Status read_value(const json& v, Route route, ExportChoice& out);

// A unit enumeration: a wire name as a JSON string, or an object whose single key is one and
// whose value is null (the buffered copy also takes an empty object there).
template <class E>
requires std::is_enum_v<E> Status read_value(const json& v, Route route, E& out) {
  const std::string* name = nullptr;
  const json* unit = nullptr;
  if (v.is_object()) {
    if (v.size() != 1) return invalid_value("map", "map with a single key");
    name = &v.begin().key();
    unit = &v.begin().value();
  } else if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else {
    return invalid_type(v, "string or map");
  }
  const auto found = from_wire_name<E>(*name);
  if (!found) return unknown_variant(*name, Wire<E>::names);
  const bool empty_unit = route == Route::Buffered && unit != nullptr && unit->is_object() && unit->empty();
  if (unit != nullptr && !unit->is_null() && !empty_unit) return invalid_type(*unit, "unit");
  out = *found;
  return {};
}

// Null leaves the member absent; anything else is read as the member's type.
template <class T>
Status read_value(const json& v, Route route, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto done = read_value(v, route, value); !done) return done;
  out = std::move(value);
  return {};
}

// No list of the model may keep more elements than this; reading never reserves beyond it, so an
// oversized list costs no more than the JSON value that holds it.
inline constexpr std::size_t kMostListElements = 5001;

template <class T>
Status read_value(const json& v, Route route, std::vector<T>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  out.reserve(std::min(v.size(), kMostListElements));
  for (const auto& item : v) {
    T value{};
    if (auto done = read_value(item, route, value); !done) return done;
    out.push_back(std::move(value));
  }
  return {};
}

// One member of a record: its key, whether the object form must hold it, and its reader.
template <class T>
struct Field {
  std::string_view key;
  bool required;
  Status (*read)(const json&, Route, T&);
};

template <auto Member>
struct MemberOf;
template <class C, class F, F C::*M>
struct MemberOf<M> {
  using Class = C;
};

// The reader of one member, by pointer to member.
template <auto Member>
Status member(const json& v, Route route, typename MemberOf<Member>::Class& out) {
  return read_value(v, route, out.*Member);
}

template <class T, std::size_t N>
struct RecordRules {
  std::string_view expecting;        // "struct TimeRange"
  std::string_view short_expecting;  // "struct TimeRange with 2 elements"
  std::size_t least_values;          // the array form's required prefix
  std::array<Field<T>, N> fields;
};

// The object form; a member whose key is `skip` (a tag already taken out) is not looked at.
template <class T, std::size_t N>
Status read_record_object(const json& object, Route route, const RecordRules<T, N>& rules, T& out,
                          std::string_view skip = {}) {
  std::array<bool, N> present{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (!skip.empty() && key == skip) continue;
    for (std::size_t i = 0; i < N; ++i) {
      if (rules.fields[i].key != key) continue;
      present[i] = true;
      if (auto done = rules.fields[i].read(it.value(), route, out); !done) return done;
      break;
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (rules.fields[i].required && !present[i]) return missing_field(rules.fields[i].key);
  }
  return {};
}

// The array form, from element `first` on (the elements before it are a tag).
template <class T, std::size_t N>
Status read_record_array(const json& array, Route route, const RecordRules<T, N>& rules, T& out,
                         std::size_t first = 0) {
  const std::size_t count = array.size() - std::min(first, array.size());
  for (std::size_t i = 0; i < std::min(count, N); ++i) {
    if (auto done = rules.fields[i].read(array[first + i], route, out); !done) return done;
  }
  if (count < rules.least_values) return invalid_length(count, rules.short_expecting);
  if (count > N) return too_long(route, count, N);
  return {};
}

template <class T, std::size_t N>
Status read_record(const json& v, Route route, const RecordRules<T, N>& rules, T& out) {
  if (v.is_object()) return read_record_object(v, route, rules, out);
  if (v.is_array()) return read_record_array(v, route, rules, out);
  return invalid_type(v, rules.expecting);
}

// The tag of an internally tagged record: the "kind" of an object or the first value of an array.
Read<const json*> internal_tag(const json& v, std::string_view expecting);

// One variant of an internally tagged record, from what follows the tag (the object's other keys
// or the array's other values). The tag reader hands them on as a buffered copy.
template <class T, std::size_t N, class Out>
Status read_tagged_variant(const json& v, const RecordRules<T, N>& rules, Out& out) {
  T variant{};
  auto done = v.is_object() ? read_record_object(v, Route::Buffered, rules, variant, "kind")
                            : read_record_array(v, Route::Buffered, rules, variant, 1);
  if (!done) return done;
  out = std::move(variant);
  return {};
}

// A whole value as T.
template <class T>
Read<T> read_as(const json& value, Route route) {
  T out{};
  if (auto done = read_value(value, route, out); !done) return std::unexpected(std::move(done.error()));
  return out;
}

}  // namespace kovane::video::reading
