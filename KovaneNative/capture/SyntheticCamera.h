#pragma once

// A camera made of solid pictures, for machines without one (tests, demonstrations): chosen once
// per process by KOVANE_FAKE_CAMERA="solid:#RRGGBB[,size=WxH][,fps=N][,stall][,lose_after=S]
// [,resize_after=S:WxH]". It is then the only camera: listed as "synthetic-0", opened by that id
// or as the default, with camera access granted. `stall` stops the pictures after the first
// second (the device stays there); `lose_after` unplugs it; `resize_after` changes its size.

#include <memory>
#include <optional>
#include <string_view>

#include "capture/CameraFeed.h"

namespace kovane::native {

inline constexpr const char* kSyntheticCameraId = "synthetic-0";

struct SyntheticCameraOptions {
  std::uint8_t red = 0, green = 0, blue = 0;
  int width = 1280;
  int height = 720;
  int fps = 30;
  bool stall = false;
  std::optional<double> loseAfter;
  std::optional<double> resizeAfter;
  int resizedWidth = 0;
  int resizedHeight = 0;
};

// None for text that does not follow the form above.
std::optional<SyntheticCameraOptions> parseSyntheticCamera(std::string_view text);

// The options from KOVANE_FAKE_CAMERA, read once (a warning in the log says the camera is not
// real); none when it is unset or malformed (then logged too).
const std::optional<SyntheticCameraOptions>& syntheticCamera();

std::unique_ptr<PictureStream> makeSyntheticStream(const SyntheticCameraOptions& options);

}  // namespace kovane::native
