// What can be recorded, and previews of it: displays, windows and their thumbnails, application
// icons, cameras, microphones with their level meter, connected devices, the camera preview and
// the area selection. Each command is stateless on the host: it checks its arguments, makes one
// native call (two for the active display) and hands the reply on.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/payload_json.h"
#include "platform/native/capture_source.h"
#include "platform/native/invoker.h"
#include "platform/native/media.h"
#include "platform/native/record_reader.h"
#include "platform/native/sources.h"
#include "recorder/area_selection.h"
#include "screenshots/displays.h"
#include "settings/settings_store.h"

namespace kovane::commands {
namespace {

using native::RecordFields;

// One entry of the native camera list. read_cameras fills it and list_cameras writes it out again,
// so a new field has to be added in both places.
struct Camera {
  std::string id, name, model;
  bool is_default = false;
  std::string kind;
};

struct Microphone {
  std::string id, name;
  bool is_default = false;
  std::string transport;
};

// The image arrives already encoded as base64 text, so get_app_icon only has to put a prefix
// before it.
struct NativeIcon {
  std::string png_base64;
};

// Turns a JSON array into typed records. read_one fills the element it is given and returns a
// fault or nothing. The first fault discards the whole list, so the page never gets a list with
// broken entries left out.
template <class T, class ReadOne>
std::expected<std::vector<T>, std::string> read_list(const nlohmann::json& value, ReadOne read_one) {
  if (!value.is_array()) return std::unexpected("invalid type: " + native::describe(value) + ", expected a sequence");
  std::vector<T> out;
  for (const auto& item : value) {
    // A fresh element for each item keeps values of the previous record from carrying over.
    T element;
    if (auto fault = read_one(item, element)) return std::unexpected(*fault);
    out.push_back(std::move(element));
  }
  return out;
}

// All five fields are required. The chain ends in fault(), whose result read_list checks before it
// keeps the camera.
std::expected<std::vector<Camera>, std::string> read_cameras(const nlohmann::json& value) {
  return read_list<Camera>(value, [](const nlohmann::json& item, Camera& c) {
    return RecordFields(item, "Camera")
        .required("id", c.id)
        .required("name", c.name)
        .required("model", c.model)
        .required("is_default", c.is_default)
        .required("kind", c.kind)
        .fault();
  });
}

// Works like read_cameras, but a microphone has a transport where a camera has a model and a kind.
std::expected<std::vector<Microphone>, std::string> read_microphones(const nlohmann::json& value) {
  return read_list<Microphone>(value, [](const nlohmann::json& item, Microphone& m) {
    return RecordFields(item, "Microphone")
        .required("id", m.id)
        .required("name", m.name)
        .required("is_default", m.is_default)
        .required("transport", m.transport)
        .fault();
  });
}

std::expected<NativeIcon, std::string> read_icon(const nlohmann::json& value) {
  NativeIcon icon;
  // A single record needs no read_list: finish() gives either the filled icon or the error text.
  return RecordFields(value, "NativeIcon").required("png_base64", icon.png_base64).finish(icon);
}

// Identifiers of cameras and microphones are checked by length only.
bool usable_identifier(const std::optional<std::string>& id) {
  // A missing identifier passes, since the argument is optional. One that is given must have 1 to
  // 256 bytes, so an empty string is refused rather than treated as missing.
  return !id || (!id->empty() && id->size() <= 256);
}

// 1 to 255 ASCII letters, digits, "-", "." and "_".
bool usable_bundle_id(std::string_view id) {
  // The ranges are spelled out so that the result does not depend on the locale. com.example.app
  // passes, while "my app" fails on its space.
  return !id.empty() && id.size() <= 255 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

// Brings any requested width into 64 to 1920 instead of refusing it: 0 becomes 64, 500 stays 500
// and 4000 becomes 1920. The result is signed and wider than the argument, so the conversion loses
// nothing.
std::int64_t thumbnail_width(std::uint32_t requested) {
  return std::clamp<std::int64_t>(requested, 64, 1920);
}

// The records below go to the page with their keys in the order listed, as prewritten text: a
// JSON value would sort them.
nlohmann::json thumbnail_json(native::NativeThumbnail thumbnail) {
  // Display thumbnails, window thumbnails and camera preview frames all pass through here, so the
  // page gets the same three keys for each.
  native::Thumbnail page = native::to_thumbnail(std::move(thumbnail));
  return prewritten(
      nlohmann::ordered_json{{"data_url", std::move(page.data_url)}, {"width", page.width}, {"height", page.height}});
}

// The window's keys in the order the native layer gives them.
nlohmann::ordered_json window_json(const native::CaptureWindow& w) {
  using Json = nlohmann::ordered_json;
  // An ordered object keeps insertion order, so moving one of the assignments below changes the
  // text the page receives.
  Json out = Json::object();
  out["id"] = w.id;
  out["title"] = w.title;
  out["app_name"] = w.app_name;
  out["bundle_id"] = w.bundle_id;
  out["pid"] = w.pid;
  out["frame"] = native::serialize_rect<Json>(w.frame);
  // The key is written even when the window has no display, with null as its value.
  out["display_id"] = w.display_id ? Json(*w.display_id) : Json(nullptr);
  // JSON has no way to write NaN or infinity, so such a factor is sent as null.
  out["scale_factor"] = finite_or_null<Json>(w.scale_factor);
  out["is_on_screen"] = w.is_on_screen;
  return out;
}

runtime::Task<CommandResult> list_displays(Call& call) {
  auto displays = co_await native::enumerate_displays(call.state().native);
  if (!displays) co_return std::unexpected(Rejection(displays.error()));
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& display : *displays) out.push_back(native::serialize_display(display));
  co_return prewritten(out);
}

// Combines two replies: the list of displays and the id of the active one. The page gets the full
// display record, not just the id.
runtime::Task<CommandResult> get_active_display(Call& call) {
  auto displays = co_await native::enumerate_displays(call.state().native);
  if (!displays) co_return std::unexpected(Rejection(displays.error()));
  auto active = co_await screenshots::active_display(call.core());
  if (!active) co_return std::unexpected(Rejection(active.error()));
  const auto& list = *displays;
  // The two replies are fetched one after the other, so the id may be absent from the list. The
  // choice then falls to the main display and after that to the first one. With active id 7 and
  // displays 1 (main) and 3, display 1 is returned.
  auto chosen = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.id == *active; });
  if (chosen == list.end()) chosen = std::find_if(list.begin(), list.end(), [](const auto& d) { return d.is_main; });
  if (chosen == list.end()) chosen = list.begin();
  // Still at the end only if the list is empty, because the step before picks the first display of
  // any other list.
  if (chosen == list.end()) {
    co_return std::unexpected(
        Rejection(AppError::make(AppErrorCode::DisplayUnavailable, "The selected display is no longer available.")));
  }
  co_return prewritten(native::serialize_display(*chosen));
}

// Each window goes through window_json, which fixes the key order and the null values; an empty
// list is answered as [].
runtime::Task<CommandResult> list_windows(Call& call) {
  auto windows = co_await native::enumerate_windows(call.state().native);
  if (!windows) co_return std::unexpected(Rejection(windows.error()));
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& window : *windows) out.push_back(window_json(window));
  co_return prewritten(out);
}

runtime::Task<CommandResult> get_display_thumbnail(Call& call) {
  auto id = call.required<std::uint32_t>("display_id");
  if (!id) co_return std::unexpected(id.error());
  auto width = call.required<std::uint32_t>("max_width");
  if (!width) co_return std::unexpected(width.error());
  // The width is adjusted, not checked, so an odd value from the page still gives a picture. Only
  // a missing or mistyped argument is refused before the native call.
  auto thumbnail = co_await native::display_thumbnail(call.state().native, *id, thumbnail_width(*width));
  if (!thumbnail) co_return std::unexpected(Rejection(thumbnail.error()));
  co_return thumbnail_json(std::move(*thumbnail));
}

// Follows the same steps as get_display_thumbnail, with a window id in place of the display id.
runtime::Task<CommandResult> get_window_thumbnail(Call& call) {
  auto id = call.required<std::uint32_t>("window_id");
  if (!id) co_return std::unexpected(id.error());
  auto width = call.required<std::uint32_t>("max_width");
  if (!width) co_return std::unexpected(width.error());
  auto thumbnail = co_await native::window_thumbnail(call.state().native, *id, thumbnail_width(*width));
  if (!thumbnail) co_return std::unexpected(Rejection(thumbnail.error()));
  co_return thumbnail_json(std::move(*thumbnail));
}

runtime::Task<CommandResult> get_app_icon(Call& call) {
  auto bundle_id = call.required<std::string>("bundle_id");
  if (!bundle_id) co_return std::unexpected(bundle_id.error());
  // Checked before the call, so an identifier that breaks the rule never reaches the native layer.
  if (!usable_bundle_id(*bundle_id)) {
    co_return std::unexpected(Rejection(AppError::invalid_request("Invalid application identifier.")));
  }
  // The size is fixed here; the page can't choose it.
  nlohmann::json params{{"bundle_id", *bundle_id}, {"size", 64}};
  auto icon =
      co_await native::native_call_as<NativeIcon>(call.state().native, "app_icon", std::move(params), read_icon);
  if (!icon) co_return std::unexpected(Rejection(icon.error()));
  // The reply is a single string with no keys to keep in order, so it does not need prewritten.
  co_return nlohmann::json("data:image/png;base64," + icon->png_base64);
}

runtime::Task<CommandResult> list_cameras(Call& call) {
  // read_cameras runs on the raw reply, so a malformed record arrives here as an error like any
  // failed call.
  auto cameras = co_await native::native_call_as<std::vector<Camera>>(call.state().native, "enumerate_cameras",
                                                                      nlohmann::json::object(), read_cameras);
  if (!cameras) co_return std::unexpected(Rejection(cameras.error()));
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& c : *cameras) {
    // nlohmann::json reads a list of pairs that each start with a string as an object, so this
    // adds one record with its keys in the order written.
    out.push_back({{"id", c.id}, {"name", c.name}, {"model", c.model}, {"is_default", c.is_default}, {"kind", c.kind}});
  }
  co_return prewritten(out);
}

runtime::Task<CommandResult> list_microphones(Call& call) {
  auto microphones = co_await native::native_call_as<std::vector<Microphone>>(
      call.state().native, "enumerate_microphones", nlohmann::json::object(), read_microphones);
  if (!microphones) co_return std::unexpected(Rejection(microphones.error()));
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // The fields are copied one by one, so whatever else the native layer may send for a microphone
  // does not reach the page.
  for (const auto& m : *microphones) {
    out.push_back({{"id", m.id}, {"name", m.name}, {"is_default", m.is_default}, {"transport", m.transport}});
  }
  co_return prewritten(out);
}

// Besides the devices, the reply carries the native status and guidance, which are passed on even
// when the device list is empty.
runtime::Task<CommandResult> list_screen_devices(Call& call) {
  auto list = co_await native::enumerate_screen_devices(call.state().native);
  if (!list) co_return std::unexpected(Rejection(list.error()));
  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  for (const auto& d : list->devices) {
    devices.push_back({{"id", d.id}, {"name", d.name}, {"kind", d.kind}, {"width", d.width}, {"height", d.height}});
  }
  co_return prewritten(
      nlohmann::ordered_json{{"devices", std::move(devices)}, {"status", list->status}, {"guidance", list->guidance}});
}

runtime::Task<CommandResult> start_microphone_monitor(Call& call) {
  // The result has two layers: the outer one is an error in reading the argument, the inner one is
  // empty when no microphone was named.
  auto id = call.optional<std::string>("microphone_id");
  if (!id) co_return std::unexpected(id.error());
  auto voice = call.required<bool>("voice_processing");
  if (!voice) co_return std::unexpected(voice.error());
  // Both arguments are read before this check, so a mistyped voice_processing is reported ahead of
  // an unusable identifier.
  if (!usable_identifier(*id)) {
    co_return std::unexpected(Rejection(AppError::invalid_request("Invalid microphone identifier.")));
  }
  // The microphone_id key is sent in either case; value_or_null supplies its value when no
  // microphone was named.
  nlohmann::json params{{"microphone_id", value_or_null(*id)}, {"voice_processing", *voice}};
  auto started = co_await native::native_call(call.state().native, "start_microphone_monitor", std::move(params));
  if (!started) co_return std::unexpected(Rejection(started.error()));
  co_return nullptr;
}

// Takes no arguments and keeps no record of a running monitor; the native layer alone decides how
// to answer a stop without a start.
runtime::Task<CommandResult> stop_microphone_monitor(Call& call) {
  auto stopped = co_await native::native_call(call.state().native, "stop_microphone_monitor", nlohmann::json::object());
  if (!stopped) co_return std::unexpected(Rejection(stopped.error()));
  co_return nullptr;
}

runtime::Task<CommandResult> get_camera_preview_frame(Call& call) {
  auto id = call.optional<std::string>("camera_id");
  if (!id) co_return std::unexpected(id.error());
  auto mirror = call.required<bool>("mirror");
  if (!mirror) co_return std::unexpected(mirror.error());
  if (!usable_identifier(*id))
    co_return std::unexpected(Rejection(AppError::invalid_request("Invalid camera identifier.")));
  // The width limit is a constant within the range thumbnail_width allows, so it needs no
  // clamping. Each call asks for one frame, and the page has to call again for the next.
  nlohmann::json params{{"camera_id", value_or_null(*id)}, {"mirror", *mirror}, {"max_width", 480}};
  auto frame = co_await native::native_call_as<native::NativeThumbnail>(
      call.state().native, "camera_preview_frame", std::move(params), native::read_native_thumbnail);
  if (!frame) co_return std::unexpected(Rejection(frame.error()));
  co_return thumbnail_json(std::move(*frame));
}

runtime::Task<CommandResult> stop_camera_preview(Call& call) {
  auto stopped = co_await native::native_call(call.state().native, "stop_camera_preview", nlohmann::json::object());
  if (!stopped) co_return std::unexpected(Rejection(stopped.error()));
  co_return nullptr;
}

// Both words from the page are compared with fixed lists before the native selection starts, so a
// wrong one is refused without anything being shown.
runtime::Task<CommandResult> select_area(Call& call) {
  auto ratio = call.required<std::string>("aspect_ratio");
  if (!ratio) co_return std::unexpected(ratio.error());
  auto purpose = call.optional<std::string>("purpose");
  if (!purpose) co_return std::unexpected(purpose.error());
  // The match is on the exact text: "16:9" is accepted, but "16:10" or "16 : 9" is refused.
  constexpr std::string_view kRatios[] = {"free", "16:9", "4:3", "1:1", "9:16"};
  if (std::find(std::begin(kRatios), std::end(kRatios), *ratio) == std::end(kRatios)) {
    co_return std::unexpected(Rejection(AppError::invalid_request("Unsupported aspect ratio.")));
  }
  // A call without a purpose counts as "record". An empty string is a given value, so it is
  // refused by the next check.
  const std::string chosen = purpose->value_or("record");
  if (chosen != "record" && chosen != "screenshot") {
    co_return std::unexpected(Rejection(AppError::invalid_request("Unsupported selection purpose.")));
  }
  // The settings are read at the time of the call, so the selection follows the current document.
  auto params = recorder::select_area_params(settings::settings_snapshot(call.state()), *ratio, chosen);
  auto selection = co_await native::select_area(call.state().native, std::move(params));
  if (!selection) co_return std::unexpected(Rejection(selection.error()));
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["display_id"] = selection->display_id;
  reply["rect"] = native::serialize_rect<nlohmann::ordered_json>(selection->rect);
  // Clipboard is the only action with a word of its own; any other value is reported as "capture".
  reply["action"] = selection->action == native::AreaAction::Clipboard ? "clipboard" : "capture";
  co_return prewritten(reply);
}

// The registry takes only names from its own list, so a command added here needs a row there too.
constexpr CommandEntry kCommands[] = {
    {"list_displays", &list_displays},
    {"get_active_display", &get_active_display},
    {"list_windows", &list_windows},
    {"get_display_thumbnail", &get_display_thumbnail},
    {"get_window_thumbnail", &get_window_thumbnail},
    {"get_app_icon", &get_app_icon},
    {"list_cameras", &list_cameras},
    {"list_microphones", &list_microphones},
    {"list_screen_devices", &list_screen_devices},
    {"start_microphone_monitor", &start_microphone_monitor},
    {"stop_microphone_monitor", &stop_microphone_monitor},
    {"get_camera_preview_frame", &get_camera_preview_frame},
    {"stop_camera_preview", &stop_camera_preview},
    {"select_area", &select_area},
};

}  // namespace

// The span refers to a constant array with static lifetime, so the registry can read it at any
// time.
std::span<const CommandEntry> sources_commands() {
  return kCommands;
}

}  // namespace kovane::commands
