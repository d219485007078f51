#pragma once

// Names the program and its GStreamer plugin share; this header needs no GStreamer.

namespace kovane::shell::gstreamer {

// The sound clock tracer (sound_clock.cpp), as GST_TRACERS names it.
inline constexpr const char* kSoundClockTracer = "kovanesoundclock";

}  // namespace kovane::shell::gstreamer
