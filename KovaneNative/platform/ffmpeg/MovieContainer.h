#pragma once

// Which container a rewrite writes: the one the file already is, whatever its name says, so a
// MOV kept under a ".mp4" name stays a MOV through every rewrite.

#include <filesystem>

struct AVFormatContext;

namespace kovane::native::ffmpeg {

// The muxer for a rewrite of `input` ("mov", "mp4" or "ipod" for M4A), from the brand the file
// declares; a file without one goes by the extension of `path` (".mp4", ".m4a", else MOV).
const char* muxerKeepingContainer(const AVFormatContext& input, const std::filesystem::path& path);

}  // namespace kovane::native::ffmpeg
