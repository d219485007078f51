#pragma once

// How loud a media file is over time: all its sound streams mixed to mono at 16 kHz, one level in
// dBFS per window.

#include <filesystem>

#include "bridge/NativeError.h"
#include "render/SoundPlan.h"

namespace kovane::native::ffmpeg {

// NotSupported "This recording has no audio" without a sound stream; Internal "The audio tracks
// could not be read together" when a stream cannot be decoded; IoError "The audio could not be
// read: <reason>" when reading fails on the way.
NativeResult<render::MeasuredLevels> readAudioLevels(const std::filesystem::path& path, double windowSeconds);

}  // namespace kovane::native::ffmpeg
