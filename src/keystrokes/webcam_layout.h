#pragma once

// Where a library-file rebuild draws the webcam of a recording made with the camera as its own
// track: the bubble at the corner, size and shape it had while recording, and the screen alone
// where the webcam was hidden.

#include <cstdint>

#include "database/recording_tracks.h"
#include "video/edits.h"

namespace kovane::keystrokes::bake {

// The most screen-only stretches a rebuild draws; closer ones are joined beyond that.
inline constexpr std::size_t kMostHiddenStretches = 50;

video::CameraEdits camera_edits_from_track(const database::CameraTrack& track, std::uint32_t width,
                                           std::uint32_t height);

}  // namespace kovane::keystrokes::bake
