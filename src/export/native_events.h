#pragma once

// The export jobs' side of the native export events: each event updates its job in
// Core.export_jobs and the page hears of it through "export://updated".

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "platform/native/events.h"

namespace kovane::exports {

struct ExportProgressEvent {
  std::string job_id;
  double progress = 0;
};

struct ExportFinishedEvent {
  std::string job_id;
  std::string output_path;
  std::uint64_t file_size = 0;
  // What the export left out while it still succeeded: sentences for the user, often none.
  std::vector<std::string> warnings;
};

struct ExportFailedEvent {
  std::string job_id;
  std::string code;
  std::string message;
};

std::expected<ExportProgressEvent, std::string> read_export_progress_event(const nlohmann::json& data);
std::expected<ExportFinishedEvent, std::string> read_export_finished_event(const nlohmann::json& data);
std::expected<ExportFailedEvent, std::string> read_export_failed_event(const nlohmann::json& data);

// Handles "export_progress", "export_finished" and "export_failed" on the caller's task; a
// finished export is completed by a task of its own. Unknown job ids are dropped; a payload that
// does not read is dropped with a warning in the log.
void handle_native_event(const CoreRef& core, native::NativeEvent event);

}  // namespace kovane::exports
