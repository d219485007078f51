#pragma once

// Silence for a sound track that got no sound at all: a track without a single sample would
// vanish from a regular movie, and with it the track's place, which says whose sound it is.

#include <cstdint>

#include "NativeError.h"

struct AVFormatContext;

namespace kovane::native::ffmpeg {

// Writes AAC silence into the output's AAC stream `streamIndex` from the start to `endMicros`.
// Internal "The silent sound track could not be written: <reason>" on failure.
NativeStatus writeSilentTrack(AVFormatContext& output, int streamIndex, std::int64_t endMicros);

}  // namespace kovane::native::ffmpeg
