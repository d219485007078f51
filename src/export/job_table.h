#pragma once

#include <functional>
#include <string>

#include "core/core.h"
#include "export/export_job.h"

namespace kovane::exports {

// Changes a copy of the job under the table's lock and, when `change` returns true, stores it
// and emits "export://updated" with it after the lock is released. An unknown job id does
// nothing. Returns whether the job changed.
bool update_export_job(const Core& core, const std::string& job_id, const std::function<bool(ExportJob&)>& change);

}  // namespace kovane::exports
