#pragma once

// The editor's small preview pictures of a recording, shown while its playhead is dragged: a few a
// second over the whole recording, on JPEG sheets of tiles made once by the native layer and kept
// in the thumbnails folder beside the recording's thumbnail until its file changes.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::video {

// Which file they show: the one the editor plays, or the screen alone of a separate camera track.
enum class PreviewSource : std::uint8_t { Recording, Screen };

struct PreviewSheet {
  std::string path;
  std::uint32_t first = 0;  // the index of its first picture
  std::uint32_t count = 0;
};

struct PreviewFrames {
  double interval_seconds = 0;  // picture i shows the time i × interval
  std::uint32_t count = 0;
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  std::uint32_t columns = 0;
  std::vector<PreviewSheet> sheets;
};

// How far apart the pictures of a recording of that length are: four a second, fewer for long
// recordings so that at most 400 are made.
double preview_interval(double duration_seconds);

nlohmann::json preview_frames_json(const PreviewFrames& frames);

// The pictures, made when they are missing or their file changed. NotFound for a recording not in
// the library or without that file; the native layer's failure otherwise.
runtime::Task<AppResult<PreviewFrames>> preview_frames(CoreRef core, std::string recording_id, PreviewSource source);

}  // namespace kovane::video
