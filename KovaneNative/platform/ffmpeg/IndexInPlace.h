#pragma once

// Finishing a fragmented movie into a regular one without moving its pictures and sound: the
// writer keeps room for the whole index right after the first (empty) one, and the finish gathers
// the sample tables from the fragments, writes the index into that room and turns the fragments'
// headers and the first index into free space. The media stays where it was written, so the
// finish costs the index, not a copy of the file. The file type then names the brands of a regular
// MP4, as the exports carry them, instead of those of a fragmented one.

#include <cstdint>
#include <filesystem>

#include "bridge/NativeError.h"

struct AVIOContext;

namespace kovane::native::ffmpeg {

// The room kept for the index: pictures kept at their capture times each need a time of their own
// (about 38 KB a minute at 30 fps with the sound), so 4 MiB lasts about an hour and three quarters;
// a longer recording is copied at the finish.
inline constexpr std::uint32_t kIndexRoomBytes = 4 << 20;

// Writes the room (a free box that says it is this one) at the writer's position, right after the
// header of a fragmented movie; FFmpeg's error code, 0 on success.
int writeIndexRoom(AVIOContext& io);

// Makes the fragmented movie at `path` regular in place. With `endTogether` (a recording cut short
// after its last whole fragment, whose sound and pictures end apart in it), the pictures and every
// AAC track end together where the later of them ends: the last picture held, a sound that ends
// earlier given silence, in the room, so the file grows by nothing. RecordingFailed, with the file
// as it was, when it has no room, holds boxes this does not know, or its index does not fit the
// room; the caller then rewrites it by copying.
NativeStatus indexInPlace(const std::filesystem::path& path, bool endTogether = false);

}  // namespace kovane::native::ffmpeg
