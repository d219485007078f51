#pragma once

// Rewriting a movie so that all its sound tracks become one, its pictures carried over unchanged.

#include <filesystem>

#include "bridge/NativeError.h"

namespace kovane::native::ffmpeg {

// With two or more sound tracks: decodes every sound track of `path` and mixes them into one AAC
// track (48 kHz stereo; the tracks are summed as they are, without a limiter, each placed by its own
// timestamps, whatever its packets' timing) and copies the video tracks (their times made to rise
// where they step back), writing a working file beside the file (files::WorkingFile) in the
// container the file already is, then putting it in the file's place. A file with fewer sound
// tracks is left untouched; on failure the file is left as it was.
NativeStatus mergeAudioTracksInPlace(const std::filesystem::path& path);

}  // namespace kovane::native::ffmpeg
