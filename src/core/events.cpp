#include "core/events.h"

#include <future>

#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "export/export_job_json.h"
#include "logging/log.h"
#include "platform/host.h"
#include "recorder/recorder.h"
#include "recorder/snapshot_json.h"
#include "runtime/runtime.h"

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

namespace {

// The tray is brought up to date on a serial strand of its own: its updates wait for the main
// thread, which a busy page can hold for a while, and neither a recorder operation (a start before
// its capture begins, above all) nor the native event dispatcher may wait with them. Each update shows the recorder as
// it is when the update runs, so they cannot overtake each other with an older state.
auto& tray_strand() {
  static auto strand = asio::make_strand(runtime::task_pool());
  return strand;
}

}  // namespace

void emit_recorder_state(const Core& core) {
  const recorder::RecorderSnapshot snapshot = recorder_snapshot(core);
  emit_app_event(core, "recorder://state", recorder::serialize_recorder_snapshot(snapshot));
  refresh_tray(core);
}

void refresh_tray(const Core& core) {
  if (!core.host) return;
  asio::post(tray_strand(), [host = core.host, recorder = core.recorder] {
    host->update_tray(recorder->with_session([](const recorder::Session& s) { return recorder::snapshot_of(s); }));
  });
}

void settle_tray_updates() {
  std::promise<void> done;
  asio::post(tray_strand(), [&done] { done.set_value(); });
  done.get_future().wait();
}

void emit_export_updated(const Core& core, const exports::ExportJob& job) {
  emit_app_event(core, "export://updated", exports::serialize_export_job(job));
}

exports::ExportJob clone_export_job(const exports::ExportJob& job) {
  return job;
}

}  // namespace kovane
