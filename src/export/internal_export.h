#pragma once

// Exports the program runs for itself (the rebuild of a recovered capture, the redraw of a
// library file): launched like any export, but never listed, shown or stored, and waited for
// until the native layer reports the file written or the export failed.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "errors/app_error.h"
#include "export/export_job.h"
#include "runtime/runtime.h"
#include "settings/enums.h"

namespace kovane::exports {

struct InternalExport {
  std::string input_path;
  std::string output_path;
  std::optional<std::string> cursor_track_path;
  std::optional<std::string> camera_screen_path;  // a separate camera track: both paths or none
  std::optional<std::string> camera_path;
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  ExportPreset preset = ExportPreset::Passthrough;
  std::optional<nlohmann::json> edits;  // as the native layer reads them; none: no edits
};

// The file as the native layer reported it.
struct ExportOutcome {
  std::string output_path;
  std::uint64_t file_size = 0;
};

// The native failure as the export reports it: Internal becomes ExportFailed, a blank message
// "The export failed.".
AppError export_failure(std::string_view native_code, std::string_view message);

runtime::Task<AppResult<ExportOutcome>> run_to_completion(CoreRef core, InternalExport request);

// Hands an internal export's ending to its waiter; false when the job is not an internal one.
bool complete_internal_export(const Core& core, const std::string& job_id, AppResult<ExportOutcome> outcome);

}  // namespace kovane::exports
