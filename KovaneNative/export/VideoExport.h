#pragma once

// The body of an export_video job: the recording read and checked against what the preset
// needs, then copied as it is (the passthrough preset) or composed with its edits and written.

#include <filesystem>

#include "bridge/Models.h"
#include "bridge/NativeError.h"
#include "export/ExportJob.h"

namespace kovane::native {

NativeStatus runExportJob(ExportJob& job, const ExportVideoParams& params, const std::filesystem::path& input);

}  // namespace kovane::native
