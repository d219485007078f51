#pragma once

// The features of the GStreamer plugin that the web view's process loads (shell/gstreamer/plugin.cpp).

#include <gst/gst.h>

namespace kovane::shell::gstreamer {

// The source element for "asset" URLs (asset_source.cpp).
gboolean register_asset_source(GstPlugin* plugin);

// The tracer that keeps a sound sink's clock still until its stream plays (sound_clock.cpp).
gboolean register_sound_clock(GstPlugin* plugin);

}  // namespace kovane::shell::gstreamer
