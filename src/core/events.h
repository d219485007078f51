#pragma once

// Events to the page: a name such as "recorder://state" and a complete JSON record. A payload
// that cannot be written as JSON is logged and not sent; nothing reports back to the caller.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "export/export_job.h"

namespace kovane {

namespace detail {
void log_unserializable(std::string_view event, std::string_view fault);
void emit_value(const Core& core, std::string_view event, nlohmann::json value);
}  // namespace detail

// Converts the payload to JSON and hands it to Host.emit.
template <class Payload>
void emit_app_event(const Core& core, std::string_view event, Payload&& payload) {
  nlohmann::json value;
  try {
    value = nlohmann::json(std::forward<Payload>(payload));
  } catch (const std::exception& e) {
    detail::log_unserializable(event, e.what());
    return;
  }
  detail::emit_value(core, event, std::move(value));
}

// Emits the recorder's snapshot as "recorder://state", then refreshes the tray.
void emit_recorder_state(const Core& core);

// Has the tray brought up to date with the recorder in the background: the caller does not wait
// for the main thread.
void refresh_tray(const Core& core);

// Waits until every tray update asked for so far has been made. Never from a tray update.
void settle_tray_updates();

// Emits the job as "export://updated". Call it outside the lock of Core.export_jobs.
void emit_export_updated(const Core& core, const exports::ExportJob& job);

exports::ExportJob clone_export_job(const exports::ExportJob& job);

}  // namespace kovane
