#include "core/events.h"

#include "export/export_job_json.h"
#include "logging/log.h"
#include "platform/host.h"
#include "recorder/recorder.h"
#include "recorder/snapshot_json.h"

namespace kovane {

namespace detail {

void log_unserializable(std::string_view event, std::string_view fault) {
  log::error("kovane_capture_lib::core", "could not serialize `{}` payload: {}", event, fault);
}

void emit_value(const Core& core, std::string_view event, nlohmann::json value) {
  // Writing the text is where a value that is not valid JSON (a text that is not UTF-8) shows.
  try {
    (void)value.dump();
  } catch (const nlohmann::json::exception& e) {
    log_unserializable(event, e.what());
    return;
  }
  if (core.host) core.host->emit(event, std::move(value));
}

}  // namespace detail

void emit_recorder_state(const Core& core) {
  const recorder::RecorderSnapshot snapshot = recorder_snapshot(core);
  emit_app_event(core, "recorder://state", recorder::serialize_recorder_snapshot(snapshot));
  if (core.host) core.host->update_tray(snapshot);
}

void emit_export_updated(const Core& core, const exports::ExportJob& job) {
  emit_app_event(core, "export://updated", exports::serialize_export_job(job));
}

exports::ExportJob clone_export_job(const exports::ExportJob& job) {
  return job;
}

}  // namespace kovane
