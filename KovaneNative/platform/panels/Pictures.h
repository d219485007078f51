#pragma once

// Pictures the panels show: image files and frozen screens as Cairo surfaces, painted fitted into
// a box. Main thread only.

#include <filesystem>

#include "panels/BgraImage.h"
#include "panels/PanelPlacement.h"
#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {

// The file as a surface, or none when it is no picture this desktop can read.
SurfacePtr loadPicture(const std::filesystem::path& path);

// A surface over the picture's own rows (kept alive by the picture), opaque.
SurfacePtr surfaceOf(const BgraImage& picture);

Size pixelSize(cairo_surface_t* surface);

// Paints the surface into the box as the gravity says, clipped to the box.
void paintPicture(cairo_t* cr, cairo_surface_t* surface, const Rect& box, PictureGravity gravity);

}  // namespace kovane::native::panels::gtk
