/*
 * Carries out the actions that step the screenshot timer, pick a colour, and close or toggle the
 * capture panel. Each task hands its error back to the caller instead of showing it. Shared state
 * changes first and the panel is brought up to date afterwards, so the order of the two steps
 * matters.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/panel_sync.h"
#include "core/settings_persistence.h"
#include "platform/action_steps.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "settings/settings_store.h"

namespace kovane::actions::detail {

void notify_if_enabled(const Core& core, std::string title, std::string body) {
  if (settings::settings_snapshot(core).notifications.enabled) core.host->notify(std::move(title), std::move(body));
}

// Cycles 0, 3, 5, 10 and back to 0. A stored value outside the cycle, such as 7, also goes to 0,
// so the step after that gives 3.
std::uint8_t next_timer_step(std::uint8_t seconds) {
  switch (seconds) {
    case 0: return 3;
    case 3: return 5;
    case 5: return 10;
    default: return 0;
  }
}

runtime::Task<AppStatus> cycle_screenshot_timer(CoreRef core) {
  auto saved = update_settings_and_notify(core, [](settings::Settings& settings) {
    settings.screenshots.timer_seconds = next_timer_step(settings.screenshots.timer_seconds);
  });
  // A failed save ends the task before the panel is sent any state.
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  co_await send_capture_panel_state(core);
  co_return AppStatus{};
}

// For example, {"colour":{"hex":"#FF0000"},"contrast":"4.5"} gives "#FF0000 is on the clipboard.
// Contrast: 4.5." The error text names the first field that does not fit.
std::expected<std::string, std::string> picked_colour_message(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::unexpected(std::string("the reply is not an object"));
  auto colour = reply.find("colour");
  if (colour == reply.end() || !colour->is_object()) return std::unexpected(std::string("missing field `colour`"));
  auto hex = colour->find("hex");
  if (hex == colour->end() || !hex->is_string()) return std::unexpected(std::string("missing field `hex`"));
  auto contrast = reply.find("contrast");
  // The contrast is optional: absent or null shortens the message, while another type than a
  // string is a fault.
  if (contrast == reply.end() || contrast->is_null()) {
    return fmt::format("{} is on the clipboard.", hex->get<std::string>());
  }
  if (!contrast->is_string()) return std::unexpected(std::string("`contrast` is not a string"));
  return fmt::format("{} is on the clipboard. Contrast: {}.", hex->get<std::string>(), contrast->get<std::string>());
}

runtime::Task<AppStatus> pick_colour(CoreRef core) {
  auto reply = co_await native::native_call(core->native, "pick_colour", nlohmann::json::object());
  if (!reply) {
    // Cancelling the pick counts as success, so run_action has no failure to report and no
    // notification is sent.
    if (reply.error().code == AppErrorCode::Cancelled) co_return AppStatus{};
    co_return std::unexpected(std::move(reply.error()));
  }
  auto message = picked_colour_message(*reply);
  if (!message) co_return std::unexpected(native::unexpected_shape("pick_colour", message.error()));
  notify_if_enabled(*core, "Colour copied", std::move(*message));
  co_return AppStatus{};
}

runtime::Task<AppStatus> close_capture_panel(CoreRef core) {
  // The flag is set before the sync so that the sync can see it. The saved show_capture_panel
  // setting is left alone here.
  core->capture_panel_dismissed.store(true);
  co_await sync_capture_panel(core);
  co_return AppStatus{};
}

runtime::Task<AppStatus> toggle_capture_panel(CoreRef core) {
  // A dock the user closed for now counts as hidden, so the toggle brings it back.
  const bool shown =
      settings::settings_snapshot(*core).general.show_capture_panel && !core->capture_panel_dismissed.load();
  co_return co_await set_capture_panel_shown(core, !shown);
}

}  // namespace kovane::actions::detail
