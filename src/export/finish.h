#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::exports {

// A finished video file to store as a library recording.
struct ExportedVideo {
  std::string recording_id;  // the recording it was made from, when there is one
  std::string output_path;
  std::string title;
  std::uint64_t file_size = 0;  // as the native side reported it
  std::string journal_id;       // the export's journal row, kept as the recording's session
};

// Probes the file and stores it; the new recording's identifier.
runtime::Task<AppResult<std::string>> store_exported_video(CoreRef core, ExportedVideo video);

// Completes a job whose native export wrote its file: a file reported somewhere other than the
// job's output path fails the job; a finished video a user exported becomes a library recording
// and gets the subtitle files it asked for (a file that exists or cannot be written leaves a
// warning, after the render's own `warnings`); then the job completes, its waiter hears the
// outcome and the page is told.
runtime::Task<void> finish(CoreRef core, std::string job_id, std::string output_path, std::uint64_t file_size,
                           std::vector<std::string> warnings = {});

}  // namespace kovane::exports
