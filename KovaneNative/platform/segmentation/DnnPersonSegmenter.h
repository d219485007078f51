#pragma once

// The person segmenter on OpenCV's dnn module and the converted selfie segmentation model
// (256x256 RGB in, one 256x256 probability map out). A dnn network is not safe to share between
// threads, so each caller borrows one from a small pool that grows to the number of threads that
// segment at once.

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/PersonSegmenter.h"

namespace kovane::native::segmentation {

class DnnPersonSegmenter final : public PersonSegmenter {
 public:
  // The model's input side in pixels.
  static constexpr int kInputSize = 256;

  // Reads the model and builds one network. NotSupported kSegmentationUnavailable when the file
  // is missing, is not a model, or the network does not run.
  static NativeResult<std::shared_ptr<DnnPersonSegmenter>> load(const std::filesystem::path& model);
  ~DnnPersonSegmenter() override;

  std::optional<PersonMask> segment(const RgbView& picture, ExportBlurQuality quality, int maskWidth = 0,
                                    int maskHeight = 0) const override;

  // The model's raw output for one 256x256 RGB picture (rows packed), values 0...1; for tests
  // that compare the network with a reference.
  std::optional<std::vector<float>> run(const std::uint8_t* rgb256) const;

 private:
  explicit DnnPersonSegmenter(std::vector<char> model);
  struct Network;  // one OpenCV network, kept out of this header
  std::unique_ptr<Network> borrow() const;
  void giveBack(std::unique_ptr<Network> net) const;

  const std::vector<char> model_;
  mutable std::mutex lock_;
  mutable std::vector<std::unique_ptr<Network>> idle_;  // under lock_
};

}  // namespace kovane::native::segmentation
