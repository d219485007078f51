#pragma once

// Blurring and pixelating an area of a 4:2:0 frame in place, on its planes, with the frame's edge
// pixels repeating outwards so nothing dark bleeds in at the frame's border.

#include <optional>

#include "bridge/EditModels.h"
#include "bridge/SharedModels.h"
#include "render/Images.h"

namespace kovane::native::render {

// The area of a filter region in frame pixels (top-left origin), clipped to the frame; none when
// less than a pixel remains.
std::optional<Rect> filterArea(const ExportCrop& rect, double width, double height);

// Gaussian blur of standard deviation `sigma` (luma pixels), approximated by three box passes.
void blurArea(const YuvImage& frame, const Rect& area, double sigma);
// Blocks of `block` pixels aligned to the area's bottom-left corner, each the colour of a box blur
// of radius block + 1 at the block's centre.
void pixelateArea(const YuvImage& frame, const Rect& area, double block);

}  // namespace kovane::native::render
