/*
 * Creates the job table and makes the two changes to it that need care: putting an entry in, and
 * editing a job and announcing the result.
 */
#include "export/job_table.h"

#include "core/events.h"

namespace kovane::exports {

std::shared_ptr<ExportJobs> make_export_jobs() {
  return std::make_shared<ExportJobs>();
}

std::optional<ExportJobEntry> insert_export_job(std::unordered_map<std::string, ExportJobEntry>& jobs, std::string id,
                                                ExportJobEntry entry) {
  auto [slot, inserted] = jobs.try_emplace(std::move(id), std::move(entry));
  if (inserted) return std::nullopt;
  // try_emplace leaves `entry` untouched when the key exists, so it is still whole and can be
  // moved in here.
  std::optional<ExportJobEntry> replaced = std::move(slot->second);
  slot->second = std::move(entry);
  return replaced;
}

bool update_export_job(const Core& core, const std::string& job_id,
                       const std::function<bool(ExportJobEntry&, ExportJob&)>& change) {
  std::optional<ExportJob> updated;
  {
    std::lock_guard lock(core.export_jobs->mutex);
    const auto found = core.export_jobs->jobs.find(job_id);
    if (found == core.export_jobs->jobs.end()) return false;
    ExportJobEntry& entry = found->second;
    ExportJob job = clone_export_job(entry.job);
    // False throws away only the copy of the job: what `change` did to `entry` itself stays.
    if (!change(entry, job)) return false;
    if (!entry.internal) updated = clone_export_job(job);
    entry.job = std::move(job);
  }
  if (updated) emit_export_updated(core, *updated);
  return true;
}

}  // namespace kovane::exports
