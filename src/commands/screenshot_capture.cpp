// The screenshot commands of the capture group: one screenshot, and the scrolling capture's
// start, finish and cancel. Listed with the library's commands, whose store they end in.

#include <nlohmann/json.hpp>

#include "commands/library_handlers.h"
#include "commands/prewritten.h"
#include "commands/strict_args.h"
#include "database/screenshot_json.h"
#include "recorder/config_json.h"
#include "screenshots/take.h"

namespace kovane::commands {

template <>
struct ArgReader<native::CaptureSource> {
  static std::expected<native::CaptureSource, std::string> read(const nlohmann::json& value) {
    return recorder::deserialize_capture_source_value(value);
  }
};

namespace library {

runtime::Task<CommandResult> take_screenshot(Call& call) {
  // Read from the invocation's text: a key given twice is refused, not settled by the last one.
  auto request =
      required_strict<screenshots::ScreenshotRequest>(call, "request", &screenshots::read_screenshot_request);
  if (!request) co_return std::unexpected(request.error());
  auto outcome = co_await screenshots::take(call.core(), std::move(*request));
  if (!outcome) co_return std::unexpected(outcome.error());
  co_return prewritten(screenshots::screenshot_outcome_to_json(*outcome));
}

runtime::Task<CommandResult> start_scroll_capture(Call& call) {
  auto source = call.required<native::CaptureSource>("source");
  if (!source) co_return std::unexpected(source.error());
  auto started = co_await screenshots::start_scroll(call.core(), std::move(*source));
  if (!started) co_return std::unexpected(started.error());
  co_return nlohmann::json(nullptr);
}

runtime::Task<CommandResult> finish_scroll_capture(Call& call) {
  auto stored = co_await screenshots::finish_scroll(call.core());
  if (!stored) co_return std::unexpected(stored.error());
  co_return prewritten(screenshots::screenshot_outcome_to_json(screenshots::ScreenshotOutcome{std::move(*stored)}));
}

runtime::Task<CommandResult> cancel_scroll_capture(Call& call) {
  auto cancelled = co_await screenshots::cancel_scroll(call.core());
  if (!cancelled) co_return std::unexpected(cancelled.error());
  co_return nlohmann::json(nullptr);
}

}  // namespace library
}  // namespace kovane::commands
