/*
 * Takes still and scrolling screenshots through the native side and reads the request for a still
 * one. A request holds optional overrides; `take` checks source, platform and permission, fills
 * the gaps from one settings snapshot, reserves an output path and captures, then either copies
 * the image to the clipboard and deletes it or hands it to `store`. Scrolling runs as separate
 * calls: `start_scroll` begins a capture, and `finish_scroll` or `cancel_scroll` ends it and
 * announces the outcome. When a native capture fails, its reserved path is released.
 */
#include "screenshots/take.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "database/screenshot_json.h"
#include "filesystem/file_names.h"
#include "filesystem/output_paths.h"
#include "logging/log.h"
#include "permissions/permissions.h"
#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"
#include "platform/native/requests.h"
#include "recorder/config_json.h"
#include "recorder/snapshot_json.h"
#include "screenshots/store.h"
#include "settings/json_node.h"
#include "settings/settings_store.h"

namespace kovane::screenshots {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::screenshots";

// The index of the matching name becomes the enumerator, so a match at index 1 yields the value 1.
// The names must therefore stand in the order of the enumerators, numbered from zero. Matching is
// exact, including case.
template <class E>
std::optional<E> enum_of(const std::string& text) {
  for (std::size_t i = 0; i < settings::EnumSpellings<E>::names.size(); ++i) {
    if (settings::EnumSpellings<E>::names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

using settings::json_text::Node;

// An optional enumeration value: absent (no node) and null leave it unset.
template <class E>
std::optional<std::string> read_optional_enum(const Node* node, const char* key, std::optional<E>& out) {
  // The return value is the fault text, so nullopt means success, whether or not `out` was set.
  if (node == nullptr || node->is_null()) return std::nullopt;
  if (!node->is_string()) {
    return fmt::format("invalid type: {}, expected a string at `{}`", settings::json_text::describe(*node), key);
  }
  out = enum_of<E>(node->text);
  if (!out) return fmt::format("unknown variant `{}` at `{}`", node->text, key);
  return std::nullopt;
}

// Follows the same convention as `read_optional_enum`: a returned string is the fault. Only a JSON
// boolean is accepted, so 1 or "true" is refused.
std::optional<std::string> read_optional_bool(const Node* node, std::optional<bool>& out) {
  if (node == nullptr || node->is_null()) return std::nullopt;
  if (node->kind != Node::Kind::Bool) {
    return "invalid type: " + settings::json_text::describe(*node) + ", expected a boolean";
  }
  out = node->boolean;
  return std::nullopt;
}

void log_preview_failure(const AppError& error) {
  log::warn(kTarget, "capture preview could not be shown: {}", error.message);
}

nlohmann::json preview_params(std::string path, std::string caption, std::optional<std::string> id) {
  return nlohmann::json{{"path", std::move(path)},
                        {"caption", std::move(caption)},
                        {"screenshot_id", id ? nlohmann::json(*id) : nlohmann::json(nullptr)}};
}

// The display id is sent only for a display or area source; for other sources the key is still
// present but null.
nlohmann::json countdown_params(int seconds, const native::CaptureSource& source) {
  const bool on_display =
      source.type == native::CaptureSource::Type::Display || source.type == native::CaptureSource::Type::Area;
  return nlohmann::json{{"seconds", seconds},
                        {"display_id", on_display ? nlohmann::json(source.display_id) : nlohmann::json(nullptr)}};
}

// No file URL goes on the clipboard, since `take` deletes the file after the copy and the URL
// would then lead nowhere.
nlohmann::json clipboard_image_params(std::string path) {
  return nlohmann::json{{"path", std::move(path)}, {"include_file_url", false}};
}

// Converts by number, so both enumerations must give the same value to the same format. Adding or
// reordering a format in one means changing the other.
native::ImageFormat native_format(settings::ImageFormat format) {
  return static_cast<native::ImageFormat>(static_cast<int>(format));
}

AppError screen_permission_error() {
  return AppError::make(AppErrorCode::ScreenPermissionDenied,
                        native::default_message(AppErrorCode::ScreenPermissionDenied));
}

// A failed query passes its own error on; any status other than Granted becomes
// ScreenPermissionDenied.
runtime::Task<AppStatus> require_screen_permission(CoreRef core) {
  auto permissions = co_await permissions::query_permissions(core->native);
  if (!permissions) co_return std::unexpected(std::move(permissions.error()));
  if (permissions->screen_recording != permissions::PermissionStatus::Granted) {
    co_return std::unexpected(screen_permission_error());
  }
  co_return AppStatus{};
}

}  // namespace

// Accepts an object or an array and maps either onto `fields`, where a null pointer means the
// value was not given. The first fault found is returned, with values read in the order source,
// format, show_cursor, destination.
std::expected<ScreenshotRequest, std::string> read_screenshot_request(const Node& value) {
  // The four values by key, or by place: source, format, show_cursor and, when given, destination.
  const Node* fields[4] = {};
  constexpr const char* kKeys[4] = {"source", "format", "show_cursor", "destination"};
  if (value.is_object()) {
    // Checked first, because the loop below would silently keep the last of two equal keys.
    if (auto repeated = settings::json_text::repeated_key(value)) {
      return std::unexpected(fmt::format("duplicate field `{}`", *repeated));
    }
    // Keys that match none of the four are ignored.
    for (const auto& [key, member] : value.members) {
      for (std::size_t i = 0; i < 4; ++i) {
        if (key == kKeys[i]) fields[i] = &member;
      }
    }
    if (fields[0] == nullptr) return std::unexpected(std::string("missing field `source`"));
  } else if (value.kind == Node::Kind::Array) {
    // Three items leave `fields[3]` null, so the destination stays unset and falls back to the
    // settings; two or five items are refused.
    if (value.items.size() != 3 && value.items.size() != 4) {
      return std::unexpected(
          fmt::format("invalid length {}, expected struct ScreenshotRequest with 4 elements", value.items.size()));
    }
    for (std::size_t i = 0; i < value.items.size(); ++i) fields[i] = &value.items[i];
  } else {
    return std::unexpected("invalid type: " + settings::json_text::describe(value) +
                           ", expected struct ScreenshotRequest");
  }
  // `fields[0]` can't be null here: the object branch has checked it, and an array has at least
  // three items.
  auto source = recorder::read_capture_source(*fields[0]);
  if (!source) return std::unexpected(source.error());
  ScreenshotRequest request{*source, {}, {}, {}};
  if (auto fault = read_optional_enum(fields[1], "format", request.format)) return std::unexpected(*fault);
  if (auto fault = read_optional_bool(fields[2], request.show_cursor)) return std::unexpected(*fault);
  if (auto fault = read_optional_enum(fields[3], "destination", request.destination)) return std::unexpected(*fault);
  return request;
}

std::expected<ScreenshotResult, std::string> parse_screenshot_result(const nlohmann::json& value) {
  ScreenshotResult result;
  native::RecordFields fields(value, "ScreenshotResult");
  fields.required("output_path", result.output_path)
      .required("width", result.width)
      .required("height", result.height)
      .required("file_size", result.file_size);
  // Asked once after the whole chain, so a result with a missing or unreadable field never reaches
  // the caller.
  if (auto fault = fields.fault()) return std::unexpected(*fault);
  return result;
}

// An outcome without a saved row means the image went to the clipboard, and gives just the kind.
// Otherwise the row's keys are merged in after it, and a `kind` key among them would overwrite
// this one.
nlohmann::ordered_json screenshot_outcome_to_json(const ScreenshotOutcome& outcome) {
  nlohmann::ordered_json out{{"kind", outcome.saved ? "saved" : "copied"}};
  if (outcome.saved) out.update(database::screenshot_to_json<nlohmann::ordered_json>(*outcome.saved));
  return out;
}

// The title also serves as the base of the file name, hence hyphens instead of colons in the time.
// A stamp has 19 characters plus the terminator, well within the 32 of the buffer. Captures within
// the same second get the same title, so callers pass it through `unique_output_path`.
std::string screenshot_title_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  return filesystem::sanitize_file_name(std::string("Kovane Screenshot - ") + stamp);
}

runtime::Task<void> show_preview(CoreRef core, std::string path, std::string caption,
                                 std::optional<std::string> screenshot_id) {
  auto shown =
      co_await native::native_call(core->native, "show_capture_preview",
                                   preview_params(std::move(path), std::move(caption), std::move(screenshot_id)));
  // A preview that fails is only logged, so the capture it belongs to still counts as successful.
  if (!shown) log_preview_failure(shown.error());
}

runtime::Task<AppResult<ScreenshotOutcome>> take(CoreRef core, ScreenshotRequest request) {
  if (request.source.type == native::CaptureSource::Type::Camera) {
    co_return std::unexpected(
        AppError::invalid_request("Screenshots capture the screen. Choose a display, window or area."));
  }
  if (!core->system->get().supports_screenshot_manager) {
    co_return std::unexpected(AppError::not_supported("Screenshots require an X11 desktop session."));
  }
  if (auto allowed = co_await require_screen_permission(core); !allowed) co_return std::unexpected(allowed.error());

  // This one snapshot serves the whole capture, so settings changed during the countdown don't
  // affect the shot's folder, format or cursor.
  const settings::Settings snapshot = settings::settings_snapshot(*core);
  const auto destination = request.destination.value_or(snapshot.screenshots.destination);
  const bool to_clipboard = destination == settings::ScreenshotDestination::Clipboard;
  const std::filesystem::path folder =
      to_clipboard ? core->paths.cache_dir / "clipboard" : std::filesystem::path(snapshot.storage.screenshots_dir);
  if (auto made = filesystem::create_output_dir(folder); !made) co_return std::unexpected(std::move(made.error()));

  const int timer = snapshot.screenshots.timer_seconds;
  // A timer of zero skips the countdown. If the countdown fails, the capture ends before an output
  // path is reserved, so there is nothing to release.
  if (timer != 0) {
    auto counted =
        co_await native::native_call(core->native, "screenshot_countdown", countdown_params(timer, request.source));
    if (!counted) co_return std::unexpected(std::move(counted.error()));
  }

  const settings::ImageFormat format = request.format.value_or(snapshot.screenshots.format);
  // Taken after the countdown, so the title carries the time of the shot rather than of the
  // request.
  const std::string title = screenshot_title_now();
  const std::filesystem::path output = filesystem::unique_output_path(folder, title, format_extension(format));
  native::TakeScreenshotParams params{request.source, output.string(), native_format(format),
                                      request.show_cursor.value_or(snapshot.screenshots.show_cursor), timer != 0};
  auto taken = co_await native::native_call_as<ScreenshotResult>(core->native, "take_screenshot",
                                                                 native::to_params(params), &parse_screenshot_result);
  if (!taken) {
    filesystem::release_output_path(output);
    AppError error = std::move(taken.error());
    // Only the general Internal code is narrowed to ScreenshotFailed; more specific codes reach
    // the caller unchanged.
    if (error.code == AppErrorCode::Internal) error.code = AppErrorCode::ScreenshotFailed;
    co_return std::unexpected(std::move(error));
  }

  if (to_clipboard) {
    // The copy and the preview both work from the file's path, so the file is removed only after
    // both calls have returned. A failed copy skips the preview but still removes the file and
    // releases the path before the error is returned.
    auto copied = co_await native::native_call(core->native, "copy_image_to_clipboard",
                                               clipboard_image_params(taken->output_path));
    if (copied) co_await show_preview(core, taken->output_path, "Copied to clipboard", std::nullopt);
    std::error_code ignored;
    std::filesystem::remove(taken->output_path, ignored);
    filesystem::release_output_path(output);
    if (!copied) co_return std::unexpected(AppError::make(AppErrorCode::ScreenshotFailed, copied.error().message));
    co_return ScreenshotOutcome{};
  }
  auto stored = co_await store(core, taken->output_path, title, taken->width, taken->height, taken->file_size, format);
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  co_return ScreenshotOutcome{std::move(*stored)};
}

// Returns once the native side has started the capture; no output path is chosen until
// `finish_scroll`. The cursor setting is fixed here.
runtime::Task<AppStatus> start_scroll(CoreRef core, native::CaptureSource source) {
  if (source.type == native::CaptureSource::Type::Camera) {
    co_return std::unexpected(AppError::invalid_request("Scrolling capture works on the screen, not the camera."));
  }
  if (auto allowed = co_await require_screen_permission(core); !allowed) co_return std::unexpected(allowed.error());
  const bool cursor = settings::settings_snapshot(*core).screenshots.show_cursor;
  // Built before the call: g++ 12 destroys a temporary with a string inside a co_await twice.
  auto params = native::to_params(native::StartScrollCaptureParams{source, cursor});
  auto started = co_await native::native_call(core->native, "start_scroll_capture", std::move(params));
  if (!started) co_return std::unexpected(std::move(started.error()));
  co_return AppStatus{};
}

namespace {

// The page's notice of a running scrolling capture must go however it ended: from the page, from
// the on-screen controls or by a failure.
void announce_scroll_end(const Core& core, std::string_view outcome) {
  emit_app_event(core, "screenshots://scroll-ended", nlohmann::json{{"outcome", outcome}});
}

}  // namespace

// Folder and format come from the settings at the time of finishing, not of starting.
runtime::Task<AppResult<database::Screenshot>> finish_scroll(CoreRef core) {
  const settings::Settings snapshot = settings::settings_snapshot(*core);
  const settings::ImageFormat format = snapshot.screenshots.format;
  const std::filesystem::path folder = snapshot.storage.screenshots_dir;
  if (auto made = filesystem::create_output_dir(folder); !made) co_return std::unexpected(std::move(made.error()));
  const std::string title = screenshot_title_now();
  const std::filesystem::path output = filesystem::unique_output_path(folder, title, format_extension(format));
  // Built before the call, as in start_scroll.
  auto params = native::to_params(native::FinishScrollCaptureParams{output.string(), native_format(format)});
  auto finished = co_await native::native_call_as<ScreenshotResult>(core->native, "finish_scroll_capture",
                                                                    std::move(params), &parse_screenshot_result);
  if (!finished) {
    filesystem::release_output_path(output);
    announce_scroll_end(*core, "failed");
    co_return std::unexpected(std::move(finished.error()));
  }
  auto stored = co_await store(core, finished->output_path, title, finished->width, finished->height,
                               finished->file_size, format);
  // Announced after `store`, so "saved" means the row exists; an image that was captured but could
  // not be inserted is announced as "failed".
  announce_scroll_end(*core, stored ? "saved" : "failed");
  co_return stored;
}

runtime::Task<AppStatus> cancel_scroll(CoreRef core) {
  auto cancelled = co_await native::native_call(core->native, "cancel_scroll_capture", nlohmann::json::object());
  // Sent before the result is checked, so the page's notice goes even when the native cancel
  // fails.
  announce_scroll_end(*core, "cancelled");
  if (!cancelled) co_return std::unexpected(std::move(cancelled.error()));
  co_return AppStatus{};
}

}  // namespace kovane::screenshots
