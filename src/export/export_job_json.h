#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "export/export_job.h"

namespace kovane::exports {

// The job as "export://updated" carries it: "subtitle_paths" only when there are any,
// "warning" only when there is one; every other key always.
nlohmann::json serialize_export_job(const ExportJob& job);

// The same object as a command's result: its keys in their declared order.
std::string export_job_text(const ExportJob& job);
std::string export_jobs_text(const std::vector<ExportJob>& jobs);

}  // namespace kovane::exports
