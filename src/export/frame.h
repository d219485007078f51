#pragma once

// "export_frame": the picture under the playhead of one recording, drawn with its edits as an
// export would draw it, saved as a PNG file beside the recording. No job: the command waits for
// the native layer to write the file and answers with its path.

#include <string>
#include <vector>

#include "core/core.h"
#include "errors/app_error.h"
#include "export/export_request.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::exports {

runtime::Task<AppResult<std::string>> export_frame(CoreRef core, ExportRequest request, double at_seconds);

// The moment to render: inside [start, end] and not in a cut, held to the range's last hundredth
// of a second.
AppResult<double> check_frame_time(const std::vector<video::TimeRange>& cuts, double time, double start, double end);

// "01m05.3s" for 65.3 s.
std::string frame_time_label(double seconds);

}  // namespace kovane::exports
