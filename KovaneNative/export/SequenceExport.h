#pragma once

// A project leaving the native layer: the body of an export_sequence job, and one of its frames
// as a PNG file.

#include <filesystem>

#include "bridge/Models.h"
#include "bridge/NativeError.h"
#include "export/ExportJob.h"

namespace kovane::native {

NativeStatus runSequenceJob(ExportJob& job, const ExportSequenceParams& params);
NativeStatus writeSequenceFrame(const ExportSequenceFrameParams& params, const std::filesystem::path& output);

}  // namespace kovane::native
