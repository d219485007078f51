#include "export/stop_at_quit.h"

#include <chrono>
#include <string>
#include <vector>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "core/events.h"
#include "export/export_journal.h"
#include "export/job_table.h"
#include "logging/log.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"

namespace kovane::exports {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::export";
// A cancel ends within about a tenth of a second while the encoder is busy; the bound only keeps
// a stuck one from holding the quit.
constexpr auto kLongestWait = std::chrono::seconds(2);
constexpr auto kPoll = std::chrono::milliseconds(10);

// The user's running jobs, marked as stopped by the quit under the table's lock.
std::vector<ExportJobEntry> take_running(const Core& core) {
  std::vector<ExportJobEntry> running;
  std::lock_guard lock(core.export_jobs->mutex);
  for (auto& [id, entry] : core.export_jobs->jobs) {
    if (entry.internal || entry.job.state != ExportJobState::Running) continue;
    entry.stopped_by_quit = true;
    running.push_back(ExportJobEntry{.job = clone_export_job(entry.job), .title = entry.title});
  }
  return running;
}

bool any_running(const Core& core, const std::vector<ExportJobEntry>& jobs) {
  std::lock_guard lock(core.export_jobs->mutex);
  for (const auto& stopped : jobs) {
    auto found = core.export_jobs->jobs.find(stopped.job.id);
    if (found != core.export_jobs->jobs.end() && found->second.job.state == ExportJobState::Running) return true;
  }
  return false;
}

}  // namespace

runtime::Task<void> stop_exports_at_quit(CoreRef core) {
  const std::vector<ExportJobEntry> running = take_running(*core);
  if (running.empty()) co_return;
  log::info(kTarget, "stopping {} running export(s) for the quit", running.size());
  // Journalled first: a quit that ends before a cancel does still leaves the row saying so.
  for (const auto& entry : running) {
    if (auto journalled = journal_export_stopped_by_quit(*core, entry); !journalled) {
      log::warn(kTarget, "could not journal that the quit stopped an export: {}", journalled.error().message);
    }
  }
  for (const auto& entry : running) {
    auto cancelled = co_await native::native_call(core->native, "cancel_export", native::job_params(entry.job.id));
    if (!cancelled) log::warn(kTarget, "an export could not be cancelled for the quit: {}", cancelled.error().message);
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  while (any_running(*core, running)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      log::warn(kTarget, "an export had not stopped when the program quit; the next start removes its working file");
      co_return;
    }
    timer.expires_after(kPoll);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace kovane::exports
