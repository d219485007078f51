#pragma once

// Picture files read through GdkPixbuf (PNG, JPEG, GIF, TIFF, BMP and whatever else its loaders
// read) and, for HEIC and WebP, which it has no loaders for here, through the program's own codec,
// for everything that shows a user's picture: frame backgrounds and stills, the panels and
// application icons. The file is read through a regular file's descriptor, so a pipe put at the
// name cannot hang the reader; a header that claims more pixels than the program reads is refused
// as soon as the loader or the codec tells the size, before it allocates the picture
// (image::checkDeclaredSize); and a picture whose file ends before all of its rows were decoded is
// unreadable, since some loaders hand those out with rows that were never written.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <functional>

#include "bridge/NativeError.h"
#include "platform/glib/GOwned.h"

namespace kovane::native::draw {

using PixbufPtr = glib::Owned<GdkPixbuf>;

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Given the sides the file stores its picture at, the sides to hand it out at (before it is
// turned upright); the same sides keep it as stored.
using PictureSizing = std::function<PixelSize(int width, int height)>;

// The file's picture, upright by its EXIF orientation, at the size `sizing` asks for (none: as
// stored). The refusal of checkDeclaredSize, or a platform error naming what went wrong.
NativeResult<PixbufPtr> readPicture(const std::filesystem::path& path, const PictureSizing& sizing = {});

// The sides the file's picture is shown at, upright: from the header for the codec's own kinds
// (PNG, JPEG, HEIC), otherwise by reading it whole as readPicture does. A size beyond the bound is
// given as the file claims it; the errors are readPicture's.
NativeResult<PixelSize> measurePicture(const std::filesystem::path& path);

}  // namespace kovane::native::draw
