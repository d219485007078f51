#pragma once

#include <nlohmann/json_fwd.hpp>

#include "export/export_job.h"

namespace kovane::exports {

// The job as "export://updated" carries it: "subtitle_paths" only when there are any,
// "warning" only when there is one; every other key always.
nlohmann::json serialize_export_job(const ExportJob& job);

}  // namespace kovane::exports
