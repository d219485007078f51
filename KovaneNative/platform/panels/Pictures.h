#pragma once

// Pictures the panels show: image files and frozen screens as Cairo surfaces, painted fitted into
// a box. Main thread only.

#include <filesystem>
#include <memory>

#include "bridge/NativeError.h"
#include "panels/BgraImage.h"
#include "panels/PanelPlacement.h"
#include "platform/image/BgraImage.h"
#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {

// The file as a surface; `unreadable` when it is no picture this desktop can read, or the refusal
// of a picture too large to read.
NativeResult<SurfacePtr> loadPicture(const std::filesystem::path& path, const NativeError& unreadable);

// A still picture shared between the panel that shows it and whoever keeps it.
using Still = std::shared_ptr<const image::BgraImage>;

// A surface over the picture's own rows (the surface keeps the picture alive), opaque.
SurfacePtr surfaceOf(const Still& picture);
// The picture's rows as the loupe reads them.
BgraView viewOf(const Still& picture);

Size pixelSize(cairo_surface_t* surface);

// Paints the surface into the box as the gravity says, clipped to the box.
void paintPicture(cairo_t* cr, cairo_surface_t* surface, const Rect& box, PictureGravity gravity);

}  // namespace kovane::native::panels::gtk
