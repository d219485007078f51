#pragma once

// The edit lists that skip what an AAC encoder puts before the sound it is given (its priming),
// as FFmpeg's own movies mark it: a sound track's media starts with the priming and its one edit
// starts where the sound does, so players and decoders leave the priming out.

#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/Mp4Boxes.h"

namespace kovane::native::ffmpeg {

// Gives the tracks of a fragmented movie's first index (fragmented from its start, at the file
// descriptor `fd`) the edits that start their media at `mediaStarts` (one per track, in the
// index's order and each track's own time scale; 0 for none). The index grows into the room kept
// after it (IndexInPlace.h), which shrinks by as much, so nothing after the room moves.
NativeStatus skipPrimingInFirstIndex(int fd, const std::vector<std::int64_t>& mediaStarts);

// Where the one edit of an edit list box ("edts") starts in the media; none for any other list
// (several edits, an empty edit, another rate).
std::optional<std::uint64_t> soleEditStart(const mp4::Bytes& data, const mp4::Box& edts);

// An edit list box of one edit that shows `shown` (in the movie's time scale) from `mediaStart`
// (in the track's). A fragmented movie's edit shows 0: all that follows.
mp4::Bytes oneEdit(std::uint64_t shown, std::uint64_t mediaStart);

}  // namespace kovane::native::ffmpeg
