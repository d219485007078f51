#pragma once

// The edit documents of an export request checked against the library before anything else of
// the request is looked at: each recording's trim resolved and its document checked over the
// window an export of it would use. A recording the library does not hold is left to the
// export's own checks.

#include "core/core.h"
#include "errors/app_error.h"
#include "export/export_request.h"
#include "video/edit_checks.h"

namespace kovane::exports {

AppStatus check_request_edits(const Core& core, const ExportRequest& request, video::OpenEnd open_end);
AppStatus check_project_edits(const Core& core, const ProjectExportRequest& request);

}  // namespace kovane::exports
