#pragma once

// The picture of a still in a project, made once before any frame is composed: the image read at
// the size it is needed (upright by its orientation), cropped to the first recording's shape when
// it fills, laid on the project's frame canvas as a recording is (never with a device bezel), and
// brought to the project's render size. An image that cannot be read whole fails the project,
// which is never exported with a black stand-in for it.

#include <memory>
#include <optional>
#include <string>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"
#include "platform/ffmpeg/VideoDecoding.h"
#include "render/FrameCompositor.h"

namespace kovane::native {

struct StillPlace {
  double renderWidth = 0;
  double renderHeight = 0;
  double baseWidth = 0;  // the first recording's picture: its crop, else its natural size
  double baseHeight = 0;
};

struct CropBox {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CropBox&, const CropBox&) = default;
};

// The centred part of a w x h picture with the aspect a (width / height); the whole picture when
// any of the three is not above zero.
CropBox centredCrop(double w, double h, double aspect);

// ExportFailed "The still “{file name}” couldn't be read. Choose it again." for an image that
// cannot be read whole; nullptr when no picture can be allocated.
NativeResult<std::shared_ptr<ffmpeg::Picture>> renderStill(const std::string& path, FrameImageFit fit,
                                                           const std::optional<ExportFrame>& frame,
                                                           render::FrameCompositor& compositor,
                                                           const StillPlace& place);

}  // namespace kovane::native
