#pragma once

namespace kovane::native::ffmpeg {

// Whether this build of the codec library has the named encoder ("libx265", "prores_ks").
bool encoderAvailable(const char* name);

}  // namespace kovane::native::ffmpeg
