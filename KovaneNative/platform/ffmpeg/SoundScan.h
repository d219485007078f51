#pragma once

// Which of a file's sound tracks carry any sound at all: a track of digital silence (a microphone
// left off, a computer on which nothing played) adds nothing to a mix.

#include <filesystem>
#include <set>

#include "bridge/NativeError.h"

namespace kovane::native::ffmpeg {

// The indexes of the sound streams with at least one sample that is not zero. Reads the sound
// alone (the pictures are skipped) and stops as soon as every track has been heard. IoError
// "The audio tracks could not be read: <reason>".
NativeResult<std::set<int>> soundingStreams(const std::filesystem::path& path);

}  // namespace kovane::native::ffmpeg
