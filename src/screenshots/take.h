#pragma once

// Taking one screenshot of a display, a window or an area, and the scrolling capture around the
// native session: the host decides the folder, the name, the format and where the image goes.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "database/screenshots.h"
#include "platform/native/capture_source.h"
#include "runtime/runtime.h"
#include "settings/enums.h"

namespace kovane::settings::json_text {
struct Node;
}

namespace kovane::screenshots {

struct ScreenshotRequest {
  native::CaptureSource source;
  std::optional<settings::ImageFormat> format;
  std::optional<bool> show_cursor;
  std::optional<settings::ScreenshotDestination> destination;
};

// {"source", "format", "show_cursor", "destination"} (other keys skipped, a key given twice
// refused, a missing source refused), or [source, format, show_cursor] with destination as a fourth
// value when given. Null leaves an option unset.
std::expected<ScreenshotRequest, std::string> read_screenshot_request(const settings::json_text::Node& value);

struct ScreenshotResult {
  std::string output_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t file_size = 0;
};

std::expected<ScreenshotResult, std::string> parse_screenshot_result(const nlohmann::json& value);

// Saved in the library (with the stored row) or copied to the clipboard (none).
struct ScreenshotOutcome {
  std::optional<database::Screenshot> saved;
};

// {"kind": "saved", ...the screenshot's keys} or {"kind": "copied"}.
nlohmann::ordered_json screenshot_outcome_to_json(const ScreenshotOutcome& outcome);

// "Kovane Screenshot - 2025-06-28 14-03-07" for the local time now, cleaned as a file name.
std::string screenshot_title_now();

runtime::Task<AppResult<ScreenshotOutcome>> take(CoreRef core, ScreenshotRequest request);

// Never fails: a preview that cannot be shown is logged.
runtime::Task<void> show_preview(CoreRef core, std::string path, std::string caption,
                                 std::optional<std::string> screenshot_id);

runtime::Task<AppStatus> start_scroll(CoreRef core, native::CaptureSource source);
runtime::Task<AppResult<database::Screenshot>> finish_scroll(CoreRef core);
runtime::Task<AppStatus> cancel_scroll(CoreRef core);

}  // namespace kovane::screenshots
