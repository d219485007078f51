#include "export/export_job_json.h"

#include <nlohmann/json.hpp>

#include "core/payload_json.h"

namespace kovane::exports {

nlohmann::json serialize_export_job(const ExportJob& job) {
  nlohmann::json value{
      {"id", job.id},
      {"recording_id", job.recording_id},
      {"output_path", job.output_path},
      {"preset", std::string(wire_name(job.preset))},
      {"state", std::string(wire_name(job.state))},
      {"progress", finite_or_null(job.progress)},
      {"started_at", job.started_at},
      {"estimated_seconds_remaining", finite_or_null(job.estimated_seconds_remaining)},
      {"error", app_error_or_null(job.error)},
      {"result_recording_id", value_or_null(job.result_recording_id)},
  };
  if (!job.subtitle_paths.empty()) value["subtitle_paths"] = job.subtitle_paths;
  if (job.warning) value["warning"] = *job.warning;
  return value;
}

}  // namespace kovane::exports
