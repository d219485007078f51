/*
 * Asks the native layer for a recording's levels in windows of one fixed length, and writes such
 * levels as JSON with the window length first.
 */
#include "audio/levels.h"

#include <nlohmann/json.hpp>

namespace kovane::audio {

runtime::Task<AppResult<AudioLevels>> read_levels(CoreRef core, std::string path) {
  return native::audio_levels(core->native, std::move(path), kLevelWindowSeconds);
}

std::string serialize_audio_levels(const AudioLevels& levels) {
  nlohmann::ordered_json out;
  out["window_seconds"] = levels.window_seconds;
  out["levels_db"] = levels.levels_db;
  return out.dump();
}

}  // namespace kovane::audio
