#pragma once

// The frame look drawn around the picture: the background (solid, gradient, picture or nothing),
// the soft shadow and the device bezel, as one canvas per look and picture place; and the
// coverage of rounded corners and camera shapes. One renderer per export or sequence, shared by
// every frame thread; the lock guards only the caches.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/SharedModels.h"
#include "platform/draw/PictureLoading.h"
#include "render/FrameLayout.h"
#include "render/Images.h"
#include "render/Warnings.h"

namespace kovane::native {

class FrameRenderer {
 public:
  explicit FrameRenderer(render::Warnings* warnings = nullptr) : warnings_(warnings) {}

  // The canvas under the picture of `layout`: background, shadow and bezel, premultiplied ARGB.
  // Never fails: what cannot be drawn is left out (black stands in for a background).
  std::shared_ptr<const draw::ArgbPicture> baseCanvas(const ExportFrame& frame, const render::FrameLayout& layout);
  // The top-left corner of a rounded rectangle of this radius, ceil(radius) pixels square; the
  // other corners are its mirror images. None for radii of half a pixel or less.
  std::shared_ptr<const render::Coverage> cornerMask(double radius);
  // A camera's shape over a width x height box: a soft-edged circle when the radius reaches half a
  // square box, a rounded rectangle otherwise.
  std::shared_ptr<const render::Coverage> cameraMask(double width, double height, double radius);
  // What lies under a camera box of that size: the shadow and the white border band, placed
  // relative to the box's top-left corner.
  render::SpriteRef cameraBackdrop(double width, double height, double radius, double borderWidth, double shadow);

 private:
  std::shared_ptr<const draw::ArgbPicture> background(const FrameBackground& background, int width, int height);

  render::Warnings* warnings_;
  std::mutex lock_;
  std::unordered_map<std::string, std::shared_ptr<const draw::ArgbPicture>> backgrounds_;
  std::unordered_map<std::string, std::shared_ptr<const render::Coverage>> masks_;
  std::unordered_map<std::string, render::SpriteRef> backdrops_;
};

}  // namespace kovane::native
