#pragma once

// When each picture of a video stream begins to show, read from its packets without decoding
// them: what an export that shows the pictures as recorded needs, so that none of a variable-rate
// recording's pictures falls between two frames of its rate. This header does not include FFmpeg.

#include <filesystem>
#include <vector>

#include "bridge/NativeError.h"

namespace kovane::native::ffmpeg {

// The presentation times, in seconds, of the pictures of the n-th video stream (`ordinal`) from
// `from` to `to` (some just outside them may come too), ascending and each once; packets the
// container says to drop are left out. A platform error when the file cannot be read.
NativeResult<std::vector<double>> pictureTimes(const std::filesystem::path& path, int ordinal, double from, double to);

}  // namespace kovane::native::ffmpeg
