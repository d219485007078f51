// The screenshot actions: which source a screenshot takes, and what the user sees afterwards (a
// notification, the annotation editor or the floating preview). The capture itself and the store
// belong to the screenshots module.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/action_steps.h"
#include "platform/host.h"
#include "platform/native/sources.h"
#include "recorder/area_selection.h"
#include "screenshots/displays.h"
#include "settings/settings_store.h"

namespace kovane::actions::detail {
namespace {

using native::CaptureSource;
using recorder::RecorderState;

// A running recording is what the user is looking at, unless it films no screen.
std::optional<CaptureSource> recording_source(const recorder::RecorderSnapshot& recorder) {
  const bool running = recorder.state == RecorderState::Recording || recorder.state == RecorderState::Paused;
  if (!running || !recorder.source || recorder.source->type == CaptureSource::Type::Camera) return std::nullopt;
  return recorder.source;
}

bool dismissed(const AppError& error) {
  return error.code == AppErrorCode::Cancelled;
}

}  // namespace

void announce_screenshot(const Core& core, const screenshots::ScreenshotOutcome& outcome) {
  if (!outcome.saved) {
    notify_if_enabled(core, "Screenshot copied", "It's on the clipboard, ready to paste.");
    return;
  }
  if (settings::settings_snapshot(core).screenshots.open_editor_after_capture) {
    core.host->navigate(fmt::format("/screenshots/{}/edit", outcome.saved->id));
    return;
  }
  notify_if_enabled(core, "Screenshot saved", outcome.saved->title);
}

runtime::Task<void> preview_saved_screenshot(CoreRef core, screenshots::ScreenshotOutcome outcome) {
  if (!outcome.saved) co_return;
  co_await screenshots::show_preview(core, outcome.saved->file_path, "Saved \u2014 click to edit", outcome.saved->id);
}

runtime::Task<AppStatus> screenshot(CoreRef core, recorder::RecorderSnapshot recorder) {
  if (settings::settings_snapshot(*core).screenshots.ask_area_first) co_return co_await screenshot_area_action(core);

  auto source = recording_source(recorder);
  if (!source) {
    auto display = co_await screenshots::active_display(core);
    if (!display) co_return std::unexpected(std::move(display.error()));
    source = CaptureSource::display(*display);
  }
  // Named first: g++ 12 destroys a temporary passed by value to a coroutine twice.
  screenshots::ScreenshotRequest request{*source, {}, {}, {}};
  auto outcome = co_await screenshots::take(core, std::move(request));
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  announce_screenshot(*core, *outcome);
  co_return AppStatus{};
}

runtime::Task<AppStatus> screenshot_area_action(CoreRef core) {
  auto params = recorder::select_area_params(settings::settings_snapshot(*core), "free", "screenshot");
  auto selection = co_await native::select_area(core->native, std::move(params));
  if (!selection) {
    if (dismissed(selection.error())) co_return AppStatus{};
    co_return std::unexpected(std::move(selection.error()));
  }
  screenshots::ScreenshotRequest request{CaptureSource::area(selection->display_id, selection->rect), {}, {}, {}};
  // The selection's clipboard button wins over the destination setting.
  if (selection->action == native::AreaAction::Clipboard)
    request.destination = settings::ScreenshotDestination::Clipboard;
  auto outcome = co_await screenshots::take(core, std::move(request));
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  co_await preview_saved_screenshot(core, std::move(*outcome));
  co_return AppStatus{};
}

runtime::Task<AppStatus> screenshot_scroll(CoreRef core) {
  nlohmann::json params{{"aspect_ratio", "free"}, {"purpose", "screenshot"}};
  auto selection = co_await native::select_area(core->native, std::move(params));
  if (!selection) {
    if (dismissed(selection.error())) co_return AppStatus{};
    co_return std::unexpected(std::move(selection.error()));
  }
  // The capture runs on in the native layer until the user presses Done or Cancel.
  auto area = CaptureSource::area(selection->display_id, selection->rect);
  co_return co_await screenshots::start_scroll(core, std::move(area));
}

runtime::Task<AppStatus> scroll_done(CoreRef core) {
  auto stored = co_await screenshots::finish_scroll(core);
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  screenshots::ScreenshotOutcome outcome{std::move(*stored)};
  co_await preview_saved_screenshot(core, std::move(outcome));
  co_return AppStatus{};
}

runtime::Task<AppStatus> scroll_cancel(CoreRef core) {
  co_return co_await screenshots::cancel_scroll(core);
}

}  // namespace kovane::actions::detail
