#include "presets/style_json.h"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "settings/settings_json.h"

namespace kovane::presets {
namespace {

using nlohmann::json;
using Result = std::expected<void, std::string>;

template <class E, std::size_t N>
std::optional<E> from_names(const std::array<std::string_view, N>& names, const json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 2> kFits = {"fill", "fit"};
constexpr std::array<std::string_view, 2> kDevices = {"phone", "tablet"};
constexpr std::array<std::string_view, 3> kLooks = {"system", "outline", "dot"};

const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

Result need_number(const json& object, const char* key, double& out) {
  const json* v = member(object, key);
  if (v == nullptr) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!v->is_number()) return std::unexpected(fmt::format("invalid type for `{}`, expected f64", key));
  out = v->get<double>();
  return {};
}

Result need_string(const json& object, const char* key, std::string& out) {
  const json* v = member(object, key);
  if (v == nullptr) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!v->is_string()) return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
  out = v->get<std::string>();
  return {};
}

Result need_bool(const json& object, const char* key, bool& out) {
  const json* v = member(object, key);
  if (v == nullptr) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!v->is_boolean()) return std::unexpected(fmt::format("invalid type for `{}`, expected a boolean", key));
  out = v->get<bool>();
  return {};
}

Result optional_number(const json& object, const char* key, std::optional<double>& out) {
  const json* v = member(object, key);
  if (v == nullptr || v->is_null()) return {};
  if (!v->is_number()) return std::unexpected(fmt::format("invalid type for `{}`, expected f64", key));
  out = v->get<double>();
  return {};
}

template <class E, std::size_t N>
Result need_name(const json& object, const char* key, const std::array<std::string_view, N>& names, E& out) {
  const json* v = member(object, key);
  if (v == nullptr) return std::unexpected(fmt::format("missing field `{}`", key));
  auto found = from_names<E>(names, *v);
  if (!found) return std::unexpected(fmt::format("unknown value for `{}`", key));
  out = *found;
  return {};
}

#define KOVANE_TRY(expr)                              \
  if (auto done_ = (expr); !done_) {                  \
    return std::unexpected(std::move(done_.error())); \
  }

std::expected<FrameBackground, std::string> parse_background(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type for `background`, expected an object");
  std::string kind;
  KOVANE_TRY(need_string(value, "kind", kind));
  if (kind == "solid") {
    SolidBackground b;
    KOVANE_TRY(need_string(value, "color", b.color));
    return b;
  }
  if (kind == "gradient") {
    GradientBackground b;
    KOVANE_TRY(need_string(value, "from", b.from));
    KOVANE_TRY(need_string(value, "to", b.to));
    KOVANE_TRY(need_number(value, "angle", b.angle));
    return b;
  }
  if (kind == "image") {
    ImageBackground b;
    KOVANE_TRY(need_string(value, "path", b.path));
    KOVANE_TRY(need_name(value, "fit", kFits, b.fit));
    KOVANE_TRY(need_number(value, "blur", b.blur));
    KOVANE_TRY(need_string(value, "color", b.color));
    return b;
  }
  if (kind == "transparent") return TransparentBackground{};
  return std::unexpected(fmt::format("unknown background kind `{}`", kind));
}

template <class Json>
Json background_value(const FrameBackground& background) {
  return std::visit(
      [](const auto& b) -> Json {
        using B = std::decay_t<decltype(b)>;
        Json out = Json::object();
        if constexpr (std::is_same_v<B, SolidBackground>) {
          out["kind"] = "solid";
          out["color"] = b.color;
        } else if constexpr (std::is_same_v<B, GradientBackground>) {
          out["kind"] = "gradient";
          out["from"] = b.from;
          out["to"] = b.to;
          out["angle"] = b.angle;
        } else if constexpr (std::is_same_v<B, ImageBackground>) {
          out["kind"] = "image";
          out["path"] = b.path;
          out["fit"] = wire_name(b.fit);
          out["blur"] = b.blur;
          out["color"] = b.color;
        } else {
          out["kind"] = "transparent";
        }
        return out;
      },
      background);
}

template <class Json>
Json optional_number_value(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::expected<ZoomChoice, std::string> read_zoom(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type for `zoom`, expected an object");
  ZoomChoice zoom;
  if (member(value, "less_motion") != nullptr) KOVANE_TRY(need_bool(value, "less_motion", zoom.less_motion));
  return zoom;
}

std::expected<ExportChoice, std::string> read_export(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type for `export`, expected an object");
  ExportChoice choice;
  const json* preset = member(value, "preset");
  if (preset == nullptr) return std::unexpected("missing field `preset`");
  auto known =
      preset->is_string() ? exports::export_preset_from_wire(preset->get_ref<const std::string&>()) : std::nullopt;
  if (!known) return std::unexpected("unknown value for `preset`");
  choice.preset = *known;
  const json* container = member(value, "container");
  if (container == nullptr) return std::unexpected("missing field `container`");
  auto format = settings::parse_container_value(*container);
  if (!format) return std::unexpected(format.error());
  choice.container = *format;
  KOVANE_TRY(optional_number(value, "target_size_mb", choice.target_size_mb));
  return choice;
}

}  // namespace

std::string_view wire_name(FrameImageFit fit) {
  return kFits[static_cast<std::size_t>(fit)];
}
std::string_view wire_name(FrameDevice device) {
  return kDevices[static_cast<std::size_t>(device)];
}
std::string_view wire_name(ExportCursorLook look) {
  return kLooks[static_cast<std::size_t>(look)];
}

std::expected<FrameStyle, std::string> parse_frame_style_buffered(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type for `frame`, expected an object");
  FrameStyle frame;
  const json* background = member(value, "background");
  if (background == nullptr) return std::unexpected("missing field `background`");
  auto parsed = parse_background(*background);
  if (!parsed) return std::unexpected(parsed.error());
  frame.background = std::move(*parsed);
  KOVANE_TRY(need_number(value, "padding", frame.padding));
  KOVANE_TRY(need_number(value, "radius", frame.radius));
  KOVANE_TRY(need_number(value, "shadow", frame.shadow));
  KOVANE_TRY(optional_number(value, "aspect", frame.aspect));
  if (const json* device = member(value, "device"); device != nullptr && !device->is_null()) {
    auto found = from_names<FrameDevice>(kDevices, *device);
    if (!found) return std::unexpected("unknown value for `device`");
    frame.device = *found;
  }
  return frame;
}

std::expected<CursorStyle, std::string> parse_cursor_style_buffered(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type for `cursor`, expected an object");
  CursorStyle cursor;
  KOVANE_TRY(need_bool(value, "draw", cursor.draw));
  KOVANE_TRY(need_number(value, "smoothing", cursor.smoothing));
  KOVANE_TRY(need_number(value, "size", cursor.size));
  KOVANE_TRY(optional_number(value, "hide_idle_seconds", cursor.hide_idle_seconds));
  KOVANE_TRY(need_bool(value, "motion_blur", cursor.motion_blur));
  KOVANE_TRY(need_name(value, "look", kLooks, cursor.look));
  return cursor;
}

template <class Json>
Json frame_style_value(const std::optional<FrameStyle>& frame) {
  if (!frame) return nullptr;
  Json out = Json::object();
  out["background"] = background_value<Json>(frame->background);
  out["padding"] = frame->padding;
  out["radius"] = frame->radius;
  out["shadow"] = frame->shadow;
  out["aspect"] = optional_number_value<Json>(frame->aspect);
  if (frame->device) out["device"] = wire_name(*frame->device);
  return out;
}

template <class Json>
Json cursor_style_value(const std::optional<CursorStyle>& cursor) {
  if (!cursor) return nullptr;
  Json out = Json::object();
  out["draw"] = cursor->draw;
  out["smoothing"] = cursor->smoothing;
  out["size"] = cursor->size;
  out["hide_idle_seconds"] = optional_number_value<Json>(cursor->hide_idle_seconds);
  out["motion_blur"] = cursor->motion_blur;
  out["look"] = wire_name(cursor->look);
  return out;
}

template json frame_style_value<json>(const std::optional<FrameStyle>&);
template nlohmann::ordered_json frame_style_value<nlohmann::ordered_json>(const std::optional<FrameStyle>&);
template json cursor_style_value<json>(const std::optional<CursorStyle>&);
template nlohmann::ordered_json cursor_style_value<nlohmann::ordered_json>(const std::optional<CursorStyle>&);

json frame_style_to_value(const std::optional<FrameStyle>& frame) {
  return frame_style_value<json>(frame);
}
json cursor_style_to_value(const std::optional<CursorStyle>& cursor) {
  return cursor_style_value<json>(cursor);
}

std::expected<StyleContent, std::string> read_style_content(const json& object) {
  if (!object.is_object()) return std::unexpected("invalid type, expected struct StyleContent");
  StyleContent content;
  KOVANE_TRY(need_string(object, "name", content.name));
  if (const json* frame = member(object, "frame"); frame != nullptr && !frame->is_null()) {
    auto parsed = parse_frame_style_buffered(*frame);
    if (!parsed) return std::unexpected(parsed.error());
    content.frame = std::move(*parsed);
  }
  if (const json* cursor = member(object, "cursor"); cursor != nullptr && !cursor->is_null()) {
    auto parsed = parse_cursor_style_buffered(*cursor);
    if (!parsed) return std::unexpected(parsed.error());
    content.cursor = *parsed;
  }
  if (const json* zoom = member(object, "zoom")) {
    auto parsed = read_zoom(*zoom);
    if (!parsed) return std::unexpected(parsed.error());
    content.zoom = *parsed;
  }
  if (const json* choice = member(object, "export")) {
    auto parsed = read_export(*choice);
    if (!parsed) return std::unexpected(parsed.error());
    content.export_choice = *parsed;
  }
  return content;
}

}  // namespace kovane::presets
