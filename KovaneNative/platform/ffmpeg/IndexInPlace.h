#pragma once

// Finishing a fragmented movie into a regular one without moving its pictures and sound: the
// writer keeps room for the whole index right after the first (empty) one, and the finish gathers
// the sample tables from the fragments, writes the index into that room and turns the fragments'
// headers and the first index into free space. The media stays where it was written, so the
// finish costs the index, not a copy of the file.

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

// Makes the fragmented movie at `path` regular in place. RecordingFailed, with the file as it was,
// when it has no room, holds boxes this does not know, or its index does not fit the room; the
// caller then rewrites it by copying.
NativeStatus indexInPlace(const std::filesystem::path& path);

}  // namespace kovane::native::ffmpeg
