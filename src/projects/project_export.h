#pragma once

// A project exported as one file: the request's takes and stills resolved into the native
// sequence's clips (each take's edits checked as a single export's are; the first take's frame
// and the request's music for the whole project), the project's own checks, the output named in
// the recordings folder, and the job started in the shared job table. Also the picture of one
// moment of a project as a PNG file.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "errors/app_error.h"
#include "export/export_job.h"
#include "export/export_request.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::projects {

struct ResolvedProject {
  std::string title;
  std::vector<nlohmann::json> clips;  // the native sequence's clips, in order
  std::optional<video::FrameStyle> frame;
  std::optional<video::MusicTrack> music;
  double duration = 0;  // seconds of the whole output
  bool has_sound = false;
  bool has_captions = false;
  std::vector<video::CaptionSegment> cues;  // on the project's timeline
};

runtime::Task<AppResult<ResolvedProject>> resolve_export(CoreRef core, const exports::ProjectExportRequest& request);

runtime::Task<AppResult<exports::ExportJob>> start_export(CoreRef core, exports::ProjectExportRequest request);

// The PNG file's path.
runtime::Task<AppResult<std::string>> export_frame(CoreRef core, exports::ProjectExportRequest request,
                                                   double at_seconds);

}  // namespace kovane::projects
