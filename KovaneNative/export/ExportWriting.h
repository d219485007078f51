#pragma once

// The writer every native export shares, a single recording's or a project's: a GIF, a movie or
// M4A at the preset's settings, or a re-encode to a size target.

#include <cstdint>
#include <optional>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "export/ExportJob.h"
#include "render/ExportSource.h"

namespace kovane::native {

struct WriteRequest {
  ExportPreset preset = ExportPreset::highQuality;
  ContainerFormat container = ContainerFormat::mp4;
  std::optional<ExportTargetPlan> target;  // not used by "audio_only" and "gif"
  std::optional<std::int64_t> gifFps;
  std::optional<std::int64_t> gifMaxWidth;
  // The sound is folded into one track through the soft limiter: music was laid in, or a project.
  bool foldAudio = false;
};

// Writes the source into the job's working file; on failure nothing of it is left.
NativeStatus write(ExportJob& job, const render::ExportSource& source, const WriteRequest& request);

}  // namespace kovane::native
