/*
 * Finds the segmentation model on disk and loads it into one segmenter for the whole process.
 * segmentationModelPath() returns the first regular file among its candidates, the program's own
 * folder first; sharedPersonSegmenter() hands that path to the loader and keeps the outcome.
 */
#include "camera/PersonSegmenter.h"

#include <unistd.h>

#include <mutex>
#include <system_error>

#include "platform/segmentation/DnnPersonSegmenter.h"

namespace kovane::native {
namespace {

constexpr const char* kModelFile = "selfie_segmentation.onnx";

std::filesystem::path programFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> segmentationModelPath() {
  std::vector<std::filesystem::path> candidates;
  if (const auto folder = programFolder(); !folder.empty()) {
    candidates.push_back(folder / kModelFile);
    // For a program in /usr/bin this looks in /usr/share/kovane-capture.
    candidates.push_back(folder.parent_path() / "share" / "kovane-capture" / kModelFile);
  }
#ifdef KOVANE_BUILD_MODEL_DIR
  // Programs run from the build tree (tests, drivers) find the model the build made.
  candidates.push_back(std::filesystem::path(KOVANE_BUILD_MODEL_DIR) / kModelFile);
#endif
  for (const auto& path : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

NativeResult<std::shared_ptr<const PersonSegmenter>> sharedPersonSegmenter() {
  static std::mutex lock;
  // Empty means not tried yet; a failed load is stored too and lasts until the process ends.
  static std::optional<NativeResult<std::shared_ptr<const PersonSegmenter>>> loaded;
  // Held during the load, so calls that arrive meanwhile wait for its answer instead of loading
  // again.
  std::lock_guard guard(lock);
  if (!loaded) {
    const auto path = segmentationModelPath();
    auto segmenter = segmentation::DnnPersonSegmenter::load(path.value_or(kModelFile));
    if (segmenter) {
      loaded.emplace(std::shared_ptr<const PersonSegmenter>(std::move(*segmenter)));
    } else {
      loaded.emplace(std::unexpected(segmenter.error()));
    }
  }
  return *loaded;
}

}  // namespace kovane::native
