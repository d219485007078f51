/*
 * Picks a display through native queries, with active_display falling back to main_display
 * whenever the pointer gives no answer.
 */
#include "screenshots/displays.h"

#include "core/core.h"
#include "logging/log.h"
#include "platform/native/sources.h"

namespace kovane::screenshots {
namespace {
constexpr std::string_view kTarget = "kovane_capture_lib::screenshots";
}

runtime::Task<AppResult<std::uint32_t>> main_display(std::shared_ptr<Core> core) {
  auto displays = co_await native::enumerate_displays(core->native);
  if (!displays) co_return std::unexpected(displays.error());
  if (displays->empty()) {
    co_return std::unexpected(
        AppError{AppErrorCode::DisplayUnavailable, "The selected display is no longer available."});
  }
  // With no display marked as main, the loop falls through to the first one; the check above
  // guarantees there is one.
  for (const auto& display : *displays) {
    if (display.is_main) co_return display.id;
  }
  co_return displays->front().id;
}

runtime::Task<AppResult<std::uint32_t>> active_display(std::shared_ptr<Core> core) {
  auto pointer = co_await native::display_at_pointer(core->native);
  // An id of 0 counts as no display and falls back without a log line; only a failed lookup is
  // logged.
  if (pointer && pointer->display_id != 0) co_return pointer->display_id;
  if (!pointer) {
    log::debug(kTarget, "pointer display lookup failed ({}); using the main display", pointer.error().display());
  }
  co_return co_await main_display(std::move(core));
}

}  // namespace kovane::screenshots
