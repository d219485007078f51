/*
 * Reads the native layer's replies about displays, windows, screen devices and area selections
 * into structs, and writes displays and rectangles back out as JSON. The read_field overloads each
 * fill one record and report a fault as text; the read_ functions wrap that into either a complete
 * value or the fault. The calls at the end pair a method name with its parameters and its reader
 * and hand all three to native_call_as, which gives the task the caller awaits. No state is kept
 * between calls.
 */
#include "platform/native/sources.h"

#include <cmath>

#include "core/payload_json.h"
#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"

namespace kovane::native {

// An empty Fault means success. The chain writes straight into out, so after a fault some members
// may already have changed and out should be dropped.
Fault read_field(const nlohmann::json& value, Rect& out) {
  return RecordFields(value, "Rect")
      .required("x", out.x)
      .required("y", out.y)
      .required("width", out.width)
      .required("height", out.height)
      .fault();
}

Fault read_field(const nlohmann::json& value, Display& out) {
  return RecordFields(value, "Display")
      .required("id", out.id)
      .required("name", out.name)
      .required("width", out.width)
      .required("height", out.height)
      .required("pixel_width", out.pixel_width)
      .required("pixel_height", out.pixel_height)
      .required("scale_factor", out.scale_factor)
      .required("refresh_rate", out.refresh_rate)
      .required("is_main", out.is_main)
      .required("frame", out.frame)
      .fault();
}

Fault read_field(const nlohmann::json& value, CaptureWindow& out) {
  return RecordFields(value, "CaptureWindow")
      .required("id", out.id)
      .required("title", out.title)
      .required("app_name", out.app_name)
      .required("bundle_id", out.bundle_id)
      .required("pid", out.pid)
      .required("frame", out.frame)
      .optional("display_id", out.display_id)
      .required("scale_factor", out.scale_factor)
      .required("is_on_screen", out.is_on_screen)
      .fault();
}

Fault read_field(const nlohmann::json& value, ScreenDevice& out) {
  return RecordFields(value, "ScreenDevice")
      .required("id", out.id)
      .required("name", out.name)
      .required("kind", out.kind)
      .required("width", out.width)
      .required("height", out.height)
      .fault();
}

Fault read_field(const nlohmann::json& value, AreaAction& out) {
  // Comparing a JSON value with a string literal is false for other JSON types, so a number or
  // null falls through to the last branch without throwing.
  if (value == "capture") {
    out = AreaAction::Capture;
  } else if (value == "clipboard") {
    out = AreaAction::Clipboard;
  } else if (value.is_string()) {
    // dump() keeps the JSON quotes: for the text copy the message starts with unknown variant
    // "copy". The branch comes after both matches, so just unlisted strings reach it, and out is
    // left as it was.
    return "unknown variant " + value.dump() + ", expected `capture` or `clipboard`";
  } else {
    return "invalid type: " + describe(value) + ", expected a string";
  }
  return std::nullopt;
}

namespace {

// Reads into a local value and returns it only when there is no fault, so a half-filled list never
// leaves this function. T has to be named by the caller, since it appears only in the return type.
template <class T>
std::expected<T, std::string> read_whole(const nlohmann::json& value) {
  T out{};
  if (auto fault = read_field(value, out)) return std::unexpected(*fault);
  return out;
}

}  // namespace

std::expected<std::vector<Display>, std::string> read_displays(const nlohmann::json& value) {
  return read_whole<std::vector<Display>>(value);
}

std::expected<std::vector<CaptureWindow>, std::string> read_windows(const nlohmann::json& value) {
  return read_whole<std::vector<CaptureWindow>>(value);
}

std::expected<ScreenDeviceList, std::string> read_screen_device_list(const nlohmann::json& value) {
  ScreenDeviceList list;
  return RecordFields(value, "ScreenDeviceList")
      .required("devices", list.devices)
      .required("status", list.status)
      .required("guidance", list.guidance)
      .finish(std::move(list));
}

std::expected<AreaSelection, std::string> read_area_selection(const nlohmann::json& value) {
  AreaSelection selection;
  return RecordFields(value, "AreaSelection")
      .required("display_id", selection.display_id)
      .required("rect", selection.rect)
      .defaulted("action", selection.action)
      .finish(std::move(selection));
}

std::expected<PointerDisplay, std::string> read_pointer_display(const nlohmann::json& value) {
  PointerDisplay pointer;
  return RecordFields(value, "PointerDisplay").required("display_id", pointer.display_id).finish(pointer);
}

template <class Json>
Json serialize_rect(const Rect& rect) {
  // Starts as an object explicitly, since a default-made JSON value is null.
  Json out = Json::object();
  // JSON has no way to write NaN or infinity, so each double passes through finite_or_null.
  out["x"] = finite_or_null<Json>(rect.x);
  out["y"] = finite_or_null<Json>(rect.y);
  out["width"] = finite_or_null<Json>(rect.width);
  out["height"] = finite_or_null<Json>(rect.height);
  return out;
}

// The template's body lives in this source file, so other sources can link only against the forms
// instantiated here. Another JSON type needs a line of its own.
template nlohmann::json serialize_rect<nlohmann::json>(const Rect&);
template nlohmann::ordered_json serialize_rect<nlohmann::ordered_json>(const Rect&);

nlohmann::ordered_json serialize_display(const Display& display) {
  using Json = nlohmann::ordered_json;
  Json out = Json::object();
  // ordered_json keeps keys in the order they were first assigned, so moving a line here changes
  // the text that is produced.
  out["id"] = display.id;
  out["name"] = display.name;
  out["width"] = finite_or_null<Json>(display.width);
  out["height"] = finite_or_null<Json>(display.height);
  out["pixel_width"] = display.pixel_width;
  out["pixel_height"] = display.pixel_height;
  out["scale_factor"] = finite_or_null<Json>(display.scale_factor);
  out["refresh_rate"] = finite_or_null<Json>(display.refresh_rate);
  out["is_main"] = display.is_main;
  // The same Json type is passed down so the frame keeps x, y, width, height; plain nlohmann::json
  // would sort them to height, width, x, y.
  out["frame"] = serialize_rect<Json>(display.frame);
  return out;
}

// Not a coroutine itself: it returns the task from native_call_as directly. The invoker is moved
// in, so the task does not depend on the caller's copy.
runtime::Task<AppResult<std::vector<Display>>> enumerate_displays(Invoker invoker) {
  return native_call_as<std::vector<Display>>(std::move(invoker), "enumerate_displays", nlohmann::json::object(),
                                              read_displays);
}

runtime::Task<AppResult<std::vector<CaptureWindow>>> enumerate_windows(Invoker invoker) {
  return native_call_as<std::vector<CaptureWindow>>(std::move(invoker), "enumerate_windows", nlohmann::json::object(),
                                                    read_windows);
}

runtime::Task<AppResult<ScreenDeviceList>> enumerate_screen_devices(Invoker invoker) {
  return native_call_as<ScreenDeviceList>(std::move(invoker), "enumerate_screen_devices", nlohmann::json::object(),
                                          read_screen_device_list);
}

runtime::Task<AppResult<PointerDisplay>> display_at_pointer(Invoker invoker) {
  return native_call_as<PointerDisplay>(std::move(invoker), "display_at_pointer", nlohmann::json::object(),
                                        read_pointer_display);
}

// The parameters are sent as given, without a check here; a wrong key would show up only in the
// native side's answer.
runtime::Task<AppResult<AreaSelection>> select_area(Invoker invoker, nlohmann::json params) {
  return native_call_as<AreaSelection>(std::move(invoker), "select_area", std::move(params), read_area_selection);
}

}  // namespace kovane::native
