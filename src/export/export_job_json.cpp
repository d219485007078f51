/*
 * Builds a job's JSON once, in a template, and uses it with two JSON types. Events get a JSON
 * value, commands get text, and a list of jobs is joined from the texts of the single ones.
 */
#include "export/export_job_json.h"

#include <nlohmann/json.hpp>

#include "core/payload_json.h"

namespace kovane::exports {
namespace {

// The type decides the key order: nlohmann::json sorts keys by name, while ordered_json keeps them
// as inserted below.
template <class Json>
Json job_value(const ExportJob& job) {
  // Starts as null so that the "error" key is present even for a job without one.
  auto error = Json(nullptr);
  if (job.error) error = Json{{"code", std::string(wire_name(job.error->code))}, {"message", job.error->message}};
  Json value{
      {"id", job.id},
      {"recording_id", job.recording_id},
      {"output_path", job.output_path},
      {"preset", std::string(wire_name(job.preset))},
      {"state", std::string(wire_name(job.state))},
      {"progress", Json(finite_or_null(job.progress))},
      {"started_at", job.started_at},
      {"estimated_seconds_remaining", Json(finite_or_null(job.estimated_seconds_remaining))},
      {"error", std::move(error)},
      {"result_recording_id", job.result_recording_id ? Json(*job.result_recording_id) : Json(nullptr)},
  };
  if (!job.subtitle_paths.empty()) value["subtitle_paths"] = job.subtitle_paths;
  if (job.warning) value["warning"] = *job.warning;
  return value;
}

}  // namespace

nlohmann::json serialize_export_job(const ExportJob& job) {
  return job_value<nlohmann::json>(job);
}

std::string export_job_text(const ExportJob& job) {
  return job_value<nlohmann::ordered_json>(job).dump();
}

std::string export_jobs_text(const std::vector<ExportJob>& jobs) {
  std::string text = "[";
  for (const auto& job : jobs) {
    // Longer than the opening bracket means a job is already written; an empty list gives "[]".
    if (text.size() > 1) text += ',';
    text += export_job_text(job);
  }
  return text + "]";
}

}  // namespace kovane::exports
