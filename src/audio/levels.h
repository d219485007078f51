#pragma once

// The loudness of a library recording over time, as the native layer measures it.

#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "platform/native/media.h"
#include "runtime/runtime.h"

namespace kovane::audio {

// Every level the host asks for covers this many seconds.
inline constexpr double kLevelWindowSeconds = 0.05;

using native::AudioLevels;

// The levels of a recording file, in windows of kLevelWindowSeconds.
runtime::Task<AppResult<AudioLevels>> read_levels(CoreRef core, std::string path);

// {"window_seconds":…,"levels_db":[…]}; a number that is not finite is written as null.
std::string serialize_audio_levels(const AudioLevels& levels);

}  // namespace kovane::audio
