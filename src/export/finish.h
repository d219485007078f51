#pragma once

#include <cstdint>
#include <string>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::exports {

// Completes a job whose native export wrote its file: a file reported somewhere other than the
// job's output path fails the job; a finished video a user exported becomes a library recording
// and gets the subtitle files it asked for (a file that exists or cannot be written leaves a
// warning); then the job completes, its waiter hears the outcome and the page is told.
runtime::Task<void> finish(CoreRef core, std::string job_id, std::string output_path, std::uint64_t file_size);

}  // namespace kovane::exports
