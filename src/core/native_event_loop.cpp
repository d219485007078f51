/*
 * Takes the native side's events one at a time and routes each by its name to a handler that reads
 * the payload and acts on the shared state. The loop finishes one event before it receives the
 * next, so a slow handler would hold up those behind it; interruptions are therefore spawned as
 * tasks and tray updates run in the background. Capture metrics are merged into the live session
 * first and sent to the page afterwards. A payload that a handler here cannot read is dropped and
 * the loop goes on.
 */
#include "core/native_event_loop.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/capture_interruption.h"
#include "core/events.h"
#include "core/payload_json.h"
#include "export/native_events.h"
#include "logging/log.h"
#include "platform/host.h"
#include "recorder/snapshot_json.h"
#include "recorder/storage.h"

namespace kovane {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::core";

struct ToolbarName {
  std::string_view text;
  actions::Action action;
};

constexpr std::array<ToolbarName, 6> kToolbarActions{{
    {"pause", actions::Action::Pause},
    {"resume", actions::Action::Resume},
    {"stop", actions::Action::Stop},
    {"screenshot", actions::Action::Screenshot},
    {"toggle_microphone", actions::Action::ToggleMicrophone},
    {"toggle_camera", actions::Action::ToggleCamera},
}};

// Bits per second between the sample and the event, cut to a whole number within 0 and the
// largest 64-bit value.
std::uint64_t bitrate_between(const recorder::BitrateSample& sample, std::uint64_t bytes_written, double seconds) {
  // A byte count lower than the sample's reads as no growth; the unsigned subtraction would
  // otherwise wrap to a huge number.
  const std::uint64_t grown = bytes_written > sample.bytes_written ? bytes_written - sample.bytes_written : 0;
  const double bits_per_second = static_cast<double>(grown) * 8.0 / seconds;
  // Written as a negation so that a NaN gives 0 too, since every ordered comparison with NaN is
  // false.
  if (!(bits_per_second > 0)) return 0;
  // The bound is 2^64, because the largest 64-bit value itself has no exact double. Converting a
  // double from there upwards to the integer type would be undefined.
  if (bits_per_second >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bits_per_second);
}

void on_panel_action(const CoreRef& core, const nlohmann::json& data) {
  auto text = parse_action_event(data);
  if (!text) {
    log::warn(kTarget, "bad panel_action event: {}", text.error());
    return;
  }
  // Logs an unknown name itself.
  if (auto action = actions::action_for_dock_name(*text)) actions::spawn_action(core, *action);
}

void on_toolbar_action(const CoreRef& core, const nlohmann::json& data) {
  auto text = parse_action_event(data);
  if (!text) {
    log::warn(kTarget, "bad toolbar_action event: {}", text.error());
    return;
  }
  if (auto action = toolbar_action(*text)) actions::spawn_action(core, *action);
}

void on_capture_metrics(const CoreRef& core, const nlohmann::json& data) {
  auto event = read_capture_metrics_event(data);
  if (!event) {
    log::warn(kTarget, "bad capture_metrics event: {}", event.error());
    return;
  }
  // The free space goes out with every event, read now: the disk guard measures only every five
  // seconds, and a disk may fill in between. Unreadable, the last figure stands.
  const auto free = recorder::free_space_for_recording(*core);
  // The check and the writes share one with_session call, so they concern the same session. An
  // event for another session, or for one no longer active, changes nothing and gives none, and
  // then neither the page nor the tray is updated.
  const auto merged = core->recorder->with_session([&](recorder::Session& session) {
    std::optional<recorder::RecorderMetrics> out;
    if (session.session_id != event->session_id || !recorder::is_active(session.state)) return out;
    out = merge_capture_metrics(session.metrics, session.bitrate_sample, *event);
    if (free) {
      out->available_bytes = *free;
      out->storage_level = recorder::storage_level(*free, session.estimate ? session.estimate->bytes_per_minute : 0);
    }
    session.metrics = out;
    session.elapsed_seconds = event->elapsed_seconds;
    return out;
  });
  if (!merged) return;

  emit_app_event(*core, "recorder://metrics", recorder::serialize_capture_metrics(*merged));
  // The tray's elapsed time moves on once a second, without the dispatcher waiting for it.
  refresh_tray(*core);
}

void on_capture_interrupted(const CoreRef& core, const nlohmann::json& data) {
  auto event = read_capture_interrupted_event(data);
  if (!event) {
    log::warn(kTarget, "bad capture_interrupted event: {}", event.error());
    return;
  }
  // The handler waits for the recorder's operation lock, which another operation may hold for a
  // while; awaiting it here would stall all later events. The event is moved into the task because
  // the task can outlive this call.
  runtime::spawn(handle_capture_interrupted(core, std::move(*event)));
}

void on_capture_preview_opened(const CoreRef& core, const nlohmann::json& data) {
  auto event = read_capture_preview_opened_event(data);
  if (!event) {
    log::warn(kTarget, "bad capture_preview_opened event: {}", event.error());
    return;
  }
  if (core->host) core->host->navigate(fmt::format("/screenshots/{}/edit", event->screenshot_id));
}

void on_transcription_progress(const CoreRef& core, const nlohmann::json& data) {
  auto event = read_transcription_progress_event(data);
  if (!event) return;
  std::optional<std::string> recording_id;
  {
    // The identifier is copied out under the lock, so the emit below runs without holding it.
    // Progress for a job that is not in the table is dropped.
    std::lock_guard lock(core->transcriptions->mutex);
    const auto found = core->transcriptions->jobs.find(event->job_id);
    if (found == core->transcriptions->jobs.end()) return;
    recording_id = found->second;
  }
  // A progress that is not a number stays one, and goes out as null.
  const double progress = std::clamp(event->progress, 0.0, 1.0);
  emit_app_event(*core, "transcription://progress",
                 nlohmann::json{{"recording_id", *recording_id}, {"progress", finite_or_null(progress)}});
}

}  // namespace

// The match is exact, case included. An unknown name gives none, and on_toolbar_action then does
// nothing and logs nothing.
std::optional<actions::Action> toolbar_action(std::string_view text) {
  for (const auto& entry : kToolbarActions) {
    if (entry.text == text) return entry.action;
  }
  return std::nullopt;
}

// Returns the new metrics but also moves `sample` forward in place, so it has to run where the
// session may be written, as on_capture_metrics does inside with_session.
recorder::RecorderMetrics merge_capture_metrics(const std::optional<recorder::RecorderMetrics>& current,
                                                std::optional<recorder::BitrateSample>& sample,
                                                const CaptureMetricsEvent& event) {
  // Starting from the current figures carries over what is not assigned below: the storage
  // figures, and the bitrate when this event does not renew it.
  recorder::RecorderMetrics metrics = current.value_or(recorder::RecorderMetrics{});
  const recorder::BitrateSample now{event.bytes_written, event.elapsed_seconds};
  // The first event only sets the baseline. Later events less than half a second past the sample
  // leave both it and the bitrate alone, so the interval grows until it is long enough to measure.
  if (!sample) {
    sample = now;
  } else if (const double seconds = event.elapsed_seconds - sample->elapsed_seconds; seconds >= 0.5) {
    // From 1,000,000 bytes at 10.0 s to 1,500,000 bytes at 10.5 s: 500,000 * 8 / 0.5 gives
    // 8,000,000 bits per second.
    metrics.bitrate = bitrate_between(*sample, event.bytes_written, seconds);
    sample = now;
  }
  metrics.elapsed_seconds = event.elapsed_seconds;
  metrics.frames_written = event.frames_written;
  metrics.frames_dropped = event.frames_dropped;
  metrics.fps = event.fps;
  metrics.bytes_written = event.bytes_written;
  metrics.microphone_level_db = event.microphone_level_db;
  metrics.system_audio_level_db = event.system_audio_level_db;
  return metrics;
}

void dispatch_native_event(const CoreRef& core, native::NativeEvent event) {
  // This refers into `event`, so it must not be read after the export branch has moved the event
  // away.
  const std::string& name = event.event;
  if (name == "panel_action") {
    on_panel_action(core, event.data);
  } else if (name == "toolbar_action") {
    on_toolbar_action(core, event.data);
  } else if (name == "capture_metrics") {
    on_capture_metrics(core, event.data);
  } else if (name == "capture_interrupted") {
    on_capture_interrupted(core, event.data);
  } else if (name == "capture_preview_opened") {
    on_capture_preview_opened(core, event.data);
  } else if (name == "export_progress" || name == "export_finished" || name == "export_failed") {
    exports::handle_native_event(core, std::move(event));
  } else if (name == "transcription_progress") {
    on_transcription_progress(core, event.data);
  } else if (name == "microphone_level") {
    // The payload goes to the page as received, without a reader of its own; emit_app_event still
    // drops it when it cannot be written as JSON.
    emit_app_event(*core, "audio://level", std::move(event.data));
  } else {
    log::debug(kTarget, "ignoring native event `{}`", name);
  }
}

// Ends when receive() yields nothing. The receiver and the core are taken by value so that the
// coroutine owns them while it is suspended; references could outlive what they refer to.
runtime::Task<void> native_event_loop(native::NativeEventReceiver receiver, CoreRef core) {
  while (auto event = co_await receiver.receive()) dispatch_native_event(core, std::move(*event));
}

}  // namespace kovane
