#include "export/job_table.h"

#include <optional>

#include "core/events.h"

namespace kovane::exports {

bool update_export_job(const Core& core, const std::string& job_id, const std::function<bool(ExportJob&)>& change) {
  std::optional<ExportJob> updated;
  {
    std::lock_guard lock(core.export_jobs->mutex);
    const auto found = core.export_jobs->jobs.find(job_id);
    if (found == core.export_jobs->jobs.end()) return false;
    ExportJob job = clone_export_job(found->second);
    if (!change(job)) return false;
    updated = clone_export_job(job);
    insert_export_job(core.export_jobs->jobs, job_id, std::move(job));
  }
  emit_export_updated(core, *updated);
  return true;
}

}  // namespace kovane::exports
