/*
 * Measures free disk space while a recording is active, and words and sends the warnings that
 * follow from it. The ticker copies what it needs from the session, measures outside the session
 * lock, then writes the result back. The session's full_disk flag links the parts: the ticker or
 * note_full_disk sets it, and finish_session reads it through ended_by_full_disk to choose the
 * closing notice. It must therefore be set before the recording's end is announced.
 */
#include "recorder/disk_guard.h"

#include <chrono>

#include <fmt/format.h>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "logging/log.h"
#include "platform/host.h"
#include "recorder/finish.h"
#include "recorder/recorder.h"
#include "recorder/stop.h"
#include "recorder/storage.h"
#include "settings/settings_store.h"
#include "storage/byte_text.h"

namespace kovane::recorder {
namespace {

constexpr auto kInterval = std::chrono::seconds(5);

// Session values copied out together, so that the disk is measured without holding the session
// lock.
struct Tick {
  RecorderState state;
  std::uint64_t bytes_per_minute;
  bool warned;
};

// The page hears `message`; the user, when notifications are on, `body`.
void announce(const Core& core, StorageLevel level, std::uint64_t available, std::string_view title,
              const std::string& message, std::string_view body) {
  emit_app_event(
      core, "storage://warning",
      nlohmann::json{{"level", std::string(wire_name(level))}, {"available_bytes", available}, {"message", message}});
  if (core.host && settings::settings_snapshot(core).notifications.enabled) {
    core.host->notify(std::string(title), std::string(body));
  }
}

}  // namespace

runtime::Task<void> metrics_ticker(CoreRef core, std::shared_ptr<TaskHandle> handle) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The first tick is immediate; ticks missed while the task was delayed run back to back.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    timer.expires_at(next);
    co_await timer.async_wait(asio::use_awaitable);
    // Counted from the planned time, not from now: when a tick's work takes 2 seconds, the next
    // wait lasts 3.
    next += kInterval;
    if (handle->aborted) co_return;

    const Tick tick = core->recorder->with_session([](const Session& s) {
      // Without an estimate the level is judged with a rate of 0 bytes per minute.
      return Tick{s.state, s.estimate ? s.estimate->bytes_per_minute : 0, s.low_space_warned};
    });
    if (!is_active(tick.state)) co_return;

    auto free = free_space_for_recording(*core);
    if (!free) continue;  // an unreadable tick is skipped silently
    const StorageLevel level = storage_level(*free, tick.bytes_per_minute);
    core->recorder->with_session([&](Session& s) {
      // finish_session aborts the handle inside with_session, so this check under the same lock
      // keeps a late measurement out of a session already being finished.
      if (handle->aborted) return;
      if (!s.metrics) s.metrics = RecorderMetrics{};
      s.metrics->available_bytes = *free;
      s.metrics->storage_level = level;
      if (level == StorageLevel::Low) s.low_space_warned = true;
    });

    // tick.warned was copied before this tick set the flag, so the first low tick still announces.
    // The ticker never clears the flag: space that recovers and runs low again brings no second
    // warning.
    if (level == StorageLevel::Low && !tick.warned) {
      const std::string message =
          fmt::format("Only {} of disk space is left for this recording.", storage::format_bytes(*free));
      announce(*core, level, *free, "Disk space is low", message, message);
    } else if (level == StorageLevel::Critical) {
      // Told once the recording has stopped, with the free space then and how long was kept: the
      // space may still be shrinking now, and the capture may fail on it before the stop is made.
      const bool ours = core->recorder->with_session([&](Session& s) {
        if (!handle->aborted) s.full_disk = true;
        return !handle->aborted;
      });
      // A task of its own, since finish_session aborts this ticker's handle.
      if (ours) runtime::spawn(auto_stop_task(core));
      co_return;
    }
  }
}

// Only a missing length picks the shorter sentence; 0 seconds still reads "after 00:00:00".
std::string critical_space_message(std::uint64_t available, std::optional<double> kept_seconds) {
  const std::string bytes = storage::format_bytes(available);
  if (!kept_seconds) {
    return fmt::format("Only {} of disk space is left. kovane capture stopped the recording to keep it safe.", bytes);
  }
  return fmt::format("Only {} of disk space is left. kovane capture stopped the recording after {} to keep it safe.",
                     bytes, duration_text(*kept_seconds));
}

bool note_full_disk(const Core& core) {
  const auto [marked, per_minute] = core.recorder->with_session(
      [](const Session& s) { return std::make_pair(s.full_disk, s.estimate ? s.estimate->bytes_per_minute : 0); });
  // A mark already set is enough, even if space has been freed since. Otherwise a failed
  // measurement counts as not full, and the session stays unmarked.
  if (!marked) {
    auto free = free_space_for_recording(core);
    if (!free || storage_level(*free, per_minute) != StorageLevel::Critical) return false;
    core.recorder->with_session([](Session& s) { s.full_disk = true; });
  }
  return true;
}

bool ended_by_full_disk(const Core& core) {
  return core.recorder->with_session([](const Session& s) { return s.full_disk; });
}

void announce_full_disk(const Core& core, std::optional<double> kept_seconds, std::string_view title,
                        std::string_view outcome) {
  auto free = free_space_for_recording(core);
  // Unreadable now: the last figure measured is the best there is.
  const std::uint64_t available =
      free ? *free
           : core.recorder->with_session([](const Session& s) { return s.metrics ? s.metrics->available_bytes : 0; });
  // With no measurement now and none in the session's metrics, the message is worded with 0 bytes.
  const std::string message = critical_space_message(available, kept_seconds);
  announce(core, StorageLevel::Critical, available, title, message,
           outcome.empty() ? message : fmt::format("{} {}", message, outcome));
}

runtime::Task<void> auto_stop_task(CoreRef core) {
  auto stopped = co_await stop(core);
  if (!stopped) {
    log::error("kovane_capture_lib::recorder", "automatic stop on low disk failed: {}", stopped.error().display());
  }
}

}  // namespace kovane::recorder
