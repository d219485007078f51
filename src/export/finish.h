#pragma once

#include <cstdint>
#include <string>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::exports {

// Completes a job whose native export wrote its file: a file reported somewhere other than the
// job's output path fails the job; otherwise the job completes with progress 1. Storing the
// export in the library and writing its subtitle files come with the export jobs themselves and
// belong here, before the job is completed.
runtime::Task<void> finish(CoreRef core, std::string job_id, std::string output_path, std::uint64_t file_size);

}  // namespace kovane::exports
