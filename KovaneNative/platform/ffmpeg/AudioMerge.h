#pragma once

// Rewriting a movie so that all its sound tracks become one, its pictures carried over unchanged.

#include <filesystem>

#include "NativeError.h"

namespace kovane::native::ffmpeg {

// With two or more sound tracks: mixes every sound track of `path` into one AAC track (48 kHz stereo; the tracks are
// summed, each placed on the file's timeline) and copies the video tracks, writing a working file beside the file
// (files::WorkingFile) and then putting it in the file's place. A file with fewer sound tracks is left untouched; on
// failure the file is left as it was.
NativeStatus mergeAudioTracksInPlace(const std::filesystem::path& path);

}  // namespace kovane::native::ffmpeg
