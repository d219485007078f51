#pragma once

// Silence for a sound track: one that got no sound at all (a track without a single sample would
// vanish from a regular movie, and with it the track's place, which says whose sound it is), or
// one whose sound stops before the movie ends.

#include <cstdint>
#include <vector>

#include "bridge/NativeError.h"

struct AVFormatContext;

namespace kovane::native::ffmpeg {

// Writes AAC silence into the output's AAC stream `streamIndex` from `fromMicros` (where what the
// stream holds ends; 0 for an empty one) to `endMicros`.
// Internal "The silent sound track could not be written: <reason>" on failure.
NativeStatus writeSilentTrack(AVFormatContext& output, int streamIndex, std::int64_t fromMicros,
                              std::int64_t endMicros);

// `count` packets of AAC silence at `sampleRate` with `channels` channels, one frame each, as a new
// encoder gives them (the first is its priming): sound for a movie's index to end a track with
// where its own sound stopped. Internal "The silent sound track could not be written: <reason>".
NativeResult<std::vector<std::vector<std::uint8_t>>> silentAacPackets(int sampleRate, int channels, std::int64_t count);

}  // namespace kovane::native::ffmpeg
