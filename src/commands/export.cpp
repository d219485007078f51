/*
 * Handles the export commands: starting, cancelling and listing jobs, revealing a finished file
 * and exporting a single frame. Each handler reads its arguments, checks identifiers where it
 * takes them, and then passes the work to the export code or the native side. The job table in the
 * shared state is guarded by its mutex; handlers copy what they need under the lock and release it
 * before they await, sort or serialise.
 */
#include <algorithm>
#include <array>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/events.h"
#include "export/export_job_json.h"
#include "export/export_request.h"
#include "export/frame.h"
#include "export/job_table.h"
#include "export/start.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"
#include "video/hand_out.h"

namespace kovane::commands {

// Lets start_export and export_frame read `request` with the same parser, whose error text becomes
// the reason in the rejection.
template <>
struct ArgReader<exports::ExportRequest> {
  static std::expected<exports::ExportRequest, std::string> read(const nlohmann::json& value) {
    return exports::parse_export_request_value(value);
  }
};

namespace {

using exports::ExportJobState;

runtime::Task<CommandResult> start_export(Call& call) {
  auto request = call.required<exports::ExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  // The identifier has to be checked before the next step, which moves the request away.
  if (auto valid = validate_identifier(request->recording_id); !valid) co_return std::unexpected(valid.error());
  auto job = co_await exports::start(call.core(), std::move(*request));
  if (!job) co_return std::unexpected(job.error());
  co_return prewritten(exports::export_job_text(*job));
}

runtime::Task<CommandResult> list_export_jobs(Call& call) {
  std::vector<exports::ExportJob> jobs;
  {
    // Held only while the jobs are copied; sorting and writing the text work on the copies, so
    // other users of the table do not wait for them. Internal jobs are left out of the list.
    std::lock_guard lock(call.state().export_jobs->mutex);
    for (const auto& [id, entry] : call.state().export_jobs->jobs) {
      if (!entry.internal) jobs.push_back(clone_export_job(entry.job));
    }
  }
  // Newest first; the timestamps' fixed form sorts as the times do.
  std::stable_sort(jobs.begin(), jobs.end(), [](const exports::ExportJob& a, const exports::ExportJob& b) {
    // Greater-than puts the latest start first. Jobs with an equal started_at keep the order in
    // which the table gave them.
    return a.started_at > b.started_at;
  });
  co_return prewritten(exports::export_jobs_text(jobs));
}

// The job's state and output, when it exists and is the user's.
struct Found {
  // Holds copies rather than a pointer into the table, because the entry may change or go away
  // once the lock is released.
  ExportJobState state = ExportJobState::Running;
  std::string output_path;
  bool internal = false;
};

// Looks the job up under the lock and returns a snapshot, or nullopt for an unknown id. It does
// not filter on `internal`; the flag is handed back for the caller to test.
std::optional<Found> find_job(const Core& core, const std::string& job_id) {
  std::lock_guard lock(core.export_jobs->mutex);
  auto found = core.export_jobs->jobs.find(job_id);
  if (found == core.export_jobs->jobs.end()) return std::nullopt;
  return Found{found->second.job.state, found->second.job.output_path, found->second.internal};
}

runtime::Task<CommandResult> cancel_export(Call& call) {
  auto id = call.required<std::string>("job_id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  const auto job = find_job(call.state(), *id);
  // An unknown job and one that has already ended get the same not-found answer.
  if (!job || job->state != ExportJobState::Running) {
    co_return std::unexpected(Rejection(AppError::not_found("The export")));
  }
  // The lock is no longer held here, so the job may end between the lookup and this call; an error
  // from the native side is then what the page sees. The job table is not changed by this handler.
  auto cancelled = co_await native::native_call(call.state().native, "cancel_export", native::job_params(*id));
  if (!cancelled) co_return std::unexpected(Rejection(cancelled.error()));
  co_return nlohmann::json(nullptr);
}

runtime::Task<CommandResult> reveal_export_output(Call& call) {
  auto id = call.required<std::string>("job_id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  const auto job = find_job(call.state(), *id);
  // Only a completed job's file is revealed. A running, failed or internal job is reported as not
  // found, just like an unknown id.
  if (!job || job->internal || job->state != ExportJobState::Completed) {
    co_return std::unexpected(Rejection(AppError::not_found("The exported file")));
  }
  if (auto revealed = co_await video::reveal_in_finder(call.core(), job->output_path); !revealed) {
    co_return std::unexpected(Rejection(revealed.error()));
  }
  co_return nlohmann::json(nullptr);
}

// Arguments are checked in a fixed order: the request, then the time, then the identifier. When
// several are wrong, the page hears of the first.
runtime::Task<CommandResult> export_frame(Call& call) {
  auto request = call.required<exports::ExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  auto at = call.required<double>("at_seconds");
  if (!at) co_return std::unexpected(at.error());
  if (auto valid = validate_identifier(request->recording_id); !valid) co_return std::unexpected(valid.error());
  auto path = co_await exports::export_frame(call.core(), std::move(*request), *at);
  if (!path) co_return std::unexpected(path.error());
  co_return nlohmann::json(*path);
}

// Keep the 5 equal to the number of rows: a row too many does not compile, but one too few leaves
// an entry with an empty name and a null handler.
constexpr std::array<CommandEntry, 5> kCommands{{
    {"start_export", &start_export},
    {"cancel_export", &cancel_export},
    {"reveal_export_output", &reveal_export_output},
    {"list_export_jobs", &list_export_jobs},
    {"export_frame", &export_frame},
}};

}  // namespace

std::span<const CommandEntry> export_commands() {
  return kCommands;
}

}  // namespace kovane::commands
