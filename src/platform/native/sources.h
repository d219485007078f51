/*
 * Declares the records for displays, windows, screen devices and area selections, with the calls
 * that fetch them. The enumerate_, display_at_pointer and select_area functions return tasks that
 * end in a typed record or an AppError-style failure in AppResult; the read_ functions do the
 * decoding step alone, from JSON already at hand.
 */
#pragma once

// Typed calls for what can be captured and for the area selection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "errors/app_error.h"
#include "platform/native/capture_source.h"
#include "runtime/runtime.h"

namespace kovane::native {

// A forward declaration is enough, because std::shared_ptr can name an incomplete type; sources
// that call through the invoker include its header.
class NativeInvoker;

struct Display {
  std::uint32_t id = 0;
  std::string name;
  double width = 0;
  double height = 0;
  // Whole pixels, kept apart from the floating-point width and height above; do not mix the two.
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  // Starts at 1, the neutral factor, while the other numbers start at 0.
  double scale_factor = 1;
  double refresh_rate = 0;
  bool is_main = false;
  Rect frame;
};

struct CaptureWindow {
  std::uint32_t id = 0;
  std::string title;
  std::string app_name;
  std::string bundle_id;
  std::int32_t pid = 0;
  Rect frame;
  std::optional<std::uint32_t> display_id;
  double scale_factor = 1;
  bool is_on_screen = false;
};

struct ScreenDevice {
  // Text, unlike the numeric ids of Display and CaptureWindow, so the ids are not interchangeable.
  std::string id;
  std::string name;
  std::string kind;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ScreenDeviceList {
  std::vector<ScreenDevice> devices;
  // Kept as free text: the reader does not check it against a list of known values.
  std::string status;
  std::string guidance;
};

// Read from "capture" and "clipboard"; a new action needs a branch in its read_field.
enum class AreaAction { Capture, Clipboard };

struct AreaSelection {
  std::uint32_t display_id = 0;
  Rect rect;
  AreaAction action = AreaAction::Capture;
};

// display_id 0 means no display was found under the pointer.
struct PointerDisplay {
  // Read as a required key, so the native side has to send the 0.
  std::uint32_t display_id = 0;
};

// The error is a plain description of the first problem, without the method name.
std::expected<std::vector<Display>, std::string> read_displays(const nlohmann::json& value);
std::expected<std::vector<CaptureWindow>, std::string> read_windows(const nlohmann::json& value);
std::expected<ScreenDeviceList, std::string> read_screen_device_list(const nlohmann::json& value);
std::expected<AreaSelection, std::string> read_area_selection(const nlohmann::json& value);
std::expected<PointerDisplay, std::string> read_pointer_display(const nlohmann::json& value);

// One display for the page: the native keys in their fixed order, sizes as floating-point numbers.
nlohmann::ordered_json serialize_display(const Display& display);

using Invoker = std::shared_ptr<NativeInvoker>;

runtime::Task<AppResult<std::vector<Display>>> enumerate_displays(Invoker invoker);
runtime::Task<AppResult<std::vector<CaptureWindow>>> enumerate_windows(Invoker invoker);
runtime::Task<AppResult<ScreenDeviceList>> enumerate_screen_devices(Invoker invoker);
runtime::Task<AppResult<PointerDisplay>> display_at_pointer(Invoker invoker);
// params as the caller builds them (select_area_params).
runtime::Task<AppResult<AreaSelection>> select_area(Invoker invoker, nlohmann::json params);

}  // namespace kovane::native
