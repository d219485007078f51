#pragma once

// "start_export": one export request checked in a fixed order (the first failure is the answer
// and nothing is started), its input and output chosen, its edits, subtitles and size target
// prepared, and the job launched.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/core.h"
#include "database/recording.h"
#include "errors/app_error.h"
#include "export/export_job.h"
#include "export/export_request.h"
#include "export/job_table.h"
#include "filesystem/output_paths.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::exports {

runtime::Task<AppResult<ExportJob>> start(CoreRef core, ExportRequest request);

// The subtitle files asked for, with the captions moved onto the exported timeline of
// [start, end]; none when neither file is asked.
AppResult<std::optional<SubtitlePlan>> check_subtitles(const video::VideoEdits& edits, bool srt, bool vtt,
                                                       ExportPreset preset, double start, double end);

// An output path the user typed: absolute, in an existing folder that may hold exports, with a
// usable file name ending in `extension` and nothing there yet.
AppResult<std::filesystem::path> check_output_path(std::string_view text, std::string_view extension);

// Whether the edits change the picture or the sound beyond what a copy can do (cuts alone can).
bool edits_need_reencode(const video::VideoEdits& edits);

// The file extension an export of the preset writes: "m4a", "gif", "mov" for ProRes 4444, else
// the container's.
std::string_view output_extension(ExportPreset preset, settings::ContainerFormat container);

// "{title} ({label})" beside the recording's file under a free name: "GIF", "Audio" or "Edited";
// a name `taken` (the library's) is passed over as an existing file is.
AppResult<std::filesystem::path> default_output_path(const database::Recording& recording, ExportPreset preset,
                                                     std::string_view extension,
                                                     const filesystem::NameTaken& taken = {});

// The name a finished file gets in the library: the file's name without its extension, or the
// fallback when there is none.
std::string title_of(const std::filesystem::path& output, std::string_view fallback);

}  // namespace kovane::exports
