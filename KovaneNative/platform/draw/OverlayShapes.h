#pragma once

// The burnt-in camera's shape as coverage (its mask) and its border as a sprite, drawn once per
// recording with Cairo.

#include "bridge/SharedModels.h"
#include "render/Images.h"

namespace kovane::native::draw {

// White where the shape covers a width x height box: a circle with a 1.25-pixel soft edge, a
// rectangle with corners of `cornerRadius`, or a square.
render::Coverage overlayMask(CameraOverlayShape shape, int width, int height, double cornerRadius);

// White at 0.92 alpha in the same shape grown by `borderWidth` on every side; the camera is drawn
// over its middle, so only an outer band shows.
render::Sprite overlayBorder(CameraOverlayShape shape, int width, int height, int borderWidth);

}  // namespace kovane::native::draw
