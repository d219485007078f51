// The GStreamer plugin the web view's own process loads for its media elements: the source of library
// files and the fix that lets their sound start at once.

// GStreamer's plugin description names the package it belongs to.
#define PACKAGE "kovane-capture"

#include <gst/gst.h>

#include "shell/gstreamer/plugin_features.h"

namespace {

gboolean plugin_init(GstPlugin* plugin) {
  using namespace kovane::shell::gstreamer;
  return register_asset_source(plugin) && register_sound_clock(plugin);
}

}  // namespace

extern "C" {
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kovaneasset, "Library files for the kovane capture web view",
                  plugin_init, "1.0", GST_LICENSE_UNKNOWN, "kovane capture", "https://kovane.app")
}
