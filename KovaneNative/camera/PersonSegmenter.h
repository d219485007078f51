#pragma once

// Finds the person in a camera picture, for the background blur. The model behind it is loaded
// once per process, on first use; a segmenter is stateless to its callers and may be used from
// several threads at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"

namespace kovane::native {

// Tightly packed or strided 8-bit RGB owned by the caller.
struct RgbView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
};

// 0...255 per pixel, 255 where the person is; rows of `width` bytes.
struct PersonMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> values;
};

class PersonSegmenter {
 public:
  virtual ~PersonSegmenter() = default;
  // The mask of the picture, scaled to maskWidth x maskHeight (the picture's size when either is
  // 0); none when the segmentation could not run. Accurate runs the model twice (the picture and
  // its mirror image) and averages, which steadies the edges.
  virtual std::optional<PersonMask> segment(const RgbView& picture, ExportBlurQuality quality, int maskWidth = 0,
                                            int maskHeight = 0) const = 0;
};

// The model file: beside the program, in the installed data folder, or in the build tree.
std::optional<std::filesystem::path> segmentationModelPath();

// The process's segmenter, loaded on the first call (which takes a moment: call it off the frame
// paths). NotSupported with a plain sentence when the model is missing or does not load; the
// answer is kept, so a broken model is not read again for every frame.
NativeResult<std::shared_ptr<const PersonSegmenter>> sharedPersonSegmenter();

// The sentence of that refusal, also used in export warnings.
inline constexpr const char* kSegmentationUnavailable =
    "The background blur is not available because the person segmentation model is missing or damaged. "
    "Reinstall kovane capture to restore it.";

}  // namespace kovane::native
