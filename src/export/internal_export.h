#pragma once

// Exports the program runs for itself (the rebuild of a recovered capture, the redraw of a
// library file): launched like any export, but never listed, shown or stored, and waited for
// until the native layer reports the file written or the export failed.

#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "export/export_job.h"
#include "export/job_table.h"
#include "runtime/runtime.h"
#include "settings/enums.h"
#include "video/edits.h"

namespace kovane::exports {

struct InternalExport {
  std::string input_path;
  std::string output_path;
  std::optional<std::string> cursor_track_path;
  std::optional<std::string> camera_screen_path;  // a separate camera track: both paths or none
  std::optional<std::string> camera_path;
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  ExportPreset preset = ExportPreset::Passthrough;
  video::VideoEdits edits;  // with the keystrokes part filled when labels are drawn
};

// The native failure as the export reports it: Internal becomes ExportFailed, a blank message
// "The export failed.".
AppError export_failure(std::string_view native_code, std::string_view message);

runtime::Task<AppResult<ExportOutcome>> run_to_completion(CoreRef core, InternalExport request);

}  // namespace kovane::exports
