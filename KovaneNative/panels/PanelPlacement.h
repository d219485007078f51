#pragma once

// Where the small panels go and how large they are. Global points, top-left origin.

#include <cstdint>
#include <optional>
#include <string_view>

#include "panels/Geometry.h"

namespace kovane::native::panels {

// The countdown: 230 x 156, centred, 48 points below the top of the area.
Rect countdownFrame(const Rect& visible);

// A pin's window: the image fitted to 520 on its longer side (never enlarged), times the scale
// (1 when it is not above 0), at least 80 x 60.
Size pinSize(Size image, double scale);

// The cascade of pins: 24 points in from the top-left corner of the visible frame, each further
// pin 28 points right and down, starting again after six; kept 24 points off the right and bottom.
Point pinOrigin(Size pin, std::int64_t cascadeStep, const Rect& visible);

// The preview's image area: 117 without a height, 180 for tall images, else fitted to 208 wide
// within 60...180.
double previewImageHeight(Size image);
inline constexpr double kPreviewWidth = 208;
// The bottom-right corner of the visible frame, 20 points in.
Point previewOrigin(Size panel, const Rect& visible);

// Centred on the visible frame, 24 points below its top (the scrolling capture's controls).
Point scrollControlsOrigin(Size panel, const Rect& visible);

// Centred on the covered area, 48 points below its top (the drawing toolbar); moved down to 8
// points below `clear of` (the recording toolbar) when it would cover any of it.
Point drawingToolbarOrigin(Size panel, const Rect& area, const std::optional<Rect>& clearOf = std::nullopt);

// Centred on the display, its bottom 72 points above the display's bottom (the area selection's
// controls).
Point selectionControlsOrigin(Size panel, const Rect& display);

// How the desktop picture fills a cover window.
enum class PictureGravity { aspectFit, stretch, centre, aspectFill };
// From the desktop's picture option ("zoom", "scaled", "stretched", "centered", "spanned",
// "wallpaper"); none for "none" (no picture, only the colour).
std::optional<PictureGravity> pictureGravity(std::string_view option);
// The picture's rectangle in a window of the given size.
Rect placePicture(PictureGravity gravity, Size picture, Size window);

}  // namespace kovane::native::panels
