#pragma once

// The camera's background blur of exports and of the blur preview: the whole camera picture is
// blurred, and the person, found by the person segmenter, is laid sharp over it through a mask
// whose edge is softened. Without a mask the picture stays blurred all over. Holds only its
// settings and a count, so one renderer serves every frame worker of an export at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/SharedModels.h"
#include "camera/PersonSegmenter.h"
#include "render/Images.h"

namespace kovane::native {

class BackgroundBlurRenderer {
 public:
  BackgroundBlurRenderer(ExportBackgroundBlur settings, std::shared_ptr<const PersonSegmenter> segmenter);
  // Says once how many frames had no person (the segmentation failed or found nobody).
  ~BackgroundBlurRenderer();

  // The blur's sigma for a picture: max(round(min(w, h) x 0.035 x min(strength, 1)), 1), or 0
  // (no blur) when the strength is 0, negative or not finite, or the picture is empty.
  static double blurSigma(int width, int height, double strength);
  // The softening of the mask's edge: max(0.004 x min(w, h), 1).
  static double maskSigma(int width, int height);

  // Blurs the background of an RGB picture in place.
  void apply(std::uint8_t* rgb, int width, int height, int stride) const;
  // Blurs the background of a 4:2:0 picture in place (the renderer's camera frames).
  void apply(const render::YuvImage& picture) const;

  int framesWithoutPerson() const { return withoutPerson_.load(); }

 private:
  // The softened mask at width x height (255 = the person), or none (blur everything).
  std::optional<std::vector<std::uint8_t>> mask(const RgbView& small, int width, int height) const;

  const ExportBackgroundBlur settings_;
  const std::shared_ptr<const PersonSegmenter> segmenter_;
  mutable std::atomic<int> frames_{0};
  mutable std::atomic<int> withoutPerson_{0};
};

}  // namespace kovane::native
