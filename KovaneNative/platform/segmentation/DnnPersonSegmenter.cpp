/*
 * Turns a picture into a mask of where people are by running an ONNX network through OpenCV. load
 * reads the model's bytes and proves them with a trial run. segment letterboxes the picture,
 * passes the square to run, then cuts the bars off the resulting map and scales it to the mask's
 * size. run borrows a network for the length of one call, and borrow builds a new one from the
 * kept bytes when none is idle, so threads share only the bytes and the locked pool.
 */
#include "platform/segmentation/DnnPersonSegmenter.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "bridge/Log.h"

namespace kovane::native::segmentation {
namespace {

constexpr int kSide = DnnPersonSegmenter::kInputSize;

std::unexpected<NativeError> unavailable() {
  return fail(ErrorCode::notSupported, kSegmentationUnavailable);
}

// The picture shrunk into the model's square without changing its shape (a stretched picture
// gives the model people of other proportions than it learned); the bars are black.
struct Letterbox {
  cv::Mat square;  // kSide x kSide RGB
  cv::Rect content;
};

// A 1920x1080 picture gets the scale 256/1920, so it becomes 256x144 with bars of 56 rows above
// and below.
Letterbox letterbox(const RgbView& picture) {
  const cv::Mat source(picture.height, picture.width, CV_8UC3, const_cast<std::uint8_t*>(picture.data),
                       static_cast<std::size_t>(picture.stride));
  const double scale = static_cast<double>(kSide) / std::max(picture.width, picture.height);
  // The lower bound keeps a very thin picture from rounding to nothing: 4000x2 would otherwise get
  // a height of 0.
  const int w = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, kSide);
  const int h = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, kSide);
  Letterbox out{cv::Mat(kSide, kSide, CV_8UC3, cv::Scalar(0, 0, 0)), cv::Rect((kSide - w) / 2, (kSide - h) / 2, w, h)};
  // The target is a view into the square that already has the right size and type, so resize
  // writes in place and leaves the bars alone.
  cv::resize(source, out.square(out.content), out.content.size(), 0, 0, cv::INTER_AREA);
  return out;
}

}  // namespace

struct DnnPersonSegmenter::Network {
  cv::dnn::Net net;
};

NativeResult<std::shared_ptr<DnnPersonSegmenter>> DnnPersonSegmenter::load(const std::filesystem::path& model) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(model, ec)) in.open(model, std::ios::binary);
  if (!in.is_open()) {
    Log::media().warning("person segmentation model missing: {}", model.string());
    return unavailable();
  }
  std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  std::shared_ptr<DnnPersonSegmenter> segmenter(new DnnPersonSegmenter(std::move(bytes)));
  // One run proves the file is a model of the expected shape; the network is kept for later.
  auto net = segmenter->borrow();
  if (!net) return unavailable();
  const std::vector<std::uint8_t> black(static_cast<std::size_t>(kSide) * kSide * 3, 0);
  // Given back before the trial run, so that run borrows this network instead of parsing the model
  // again.
  segmenter->giveBack(std::move(net));
  if (!segmenter->run(black.data())) return unavailable();
  return segmenter;
}

DnnPersonSegmenter::DnnPersonSegmenter(std::vector<char> model) : model_(std::move(model)) {}
DnnPersonSegmenter::~DnnPersonSegmenter() = default;

std::unique_ptr<DnnPersonSegmenter::Network> DnnPersonSegmenter::borrow() const {
  {
    std::lock_guard guard(lock_);
    if (!idle_.empty()) {
      auto net = std::move(idle_.back());
      idle_.pop_back();
      return net;
    }
  }
  // Parsing happens outside the lock, so other threads can still borrow and give back meanwhile.
  try {
    auto network = std::make_unique<Network>();
    network->net = cv::dnn::readNetFromONNX(model_.data(), model_.size());
    if (network->net.empty()) return nullptr;
    return network;
  } catch (const cv::Exception& e) {
    Log::media().warning("person segmentation model does not load: {}", e.what());
    return nullptr;
  }
}

void DnnPersonSegmenter::giveBack(std::unique_ptr<Network> net) const {
  std::lock_guard guard(lock_);
  idle_.push_back(std::move(net));
}

std::optional<std::vector<float>> DnnPersonSegmenter::run(const std::uint8_t* rgb256) const {
  auto network = borrow();
  if (!network) return std::nullopt;
  std::optional<std::vector<float>> out;
  try {
    const cv::Mat picture(kSide, kSide, CV_8UC3, const_cast<std::uint8_t*>(rgb256));
    // Bytes 0...255 become floats 0...1, laid out plane by plane; the channels stay in RGB order.
    network->net.setInput(cv::dnn::blobFromImage(picture, 1.0 / 255.0));
    const cv::Mat result = network->net.forward();
    // Any other size or type leaves the result empty. The values are copied because the network
    // may reuse its output memory for the next borrower.
    if (result.total() == static_cast<std::size_t>(kSide) * kSide && result.type() == CV_32F) {
      const float* values = result.ptr<float>();
      out.emplace(values, values + result.total());
    }
  } catch (const cv::Exception& e) {
    Log::media().warning("person segmentation failed: {}", e.what());
  }
  // Reached after a caught OpenCV exception too, so the network returns to the pool.
  giveBack(std::move(network));
  return out;
}

std::optional<PersonMask> DnnPersonSegmenter::segment(const RgbView& picture, ExportBlurQuality quality, int maskWidth,
                                                      int maskHeight) const {
  if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  // If either side is not positive, both are replaced by the picture's.
  if (maskWidth <= 0 || maskHeight <= 0) {
    maskWidth = picture.width;
    maskHeight = picture.height;
  }
  try {
    const Letterbox box = letterbox(picture);
    auto probabilities = run(box.square.ptr());
    if (!probabilities) return std::nullopt;
    cv::Mat map(kSide, kSide, CV_32F, probabilities->data());
    std::optional<std::vector<float>> mirrored;
    // The accurate quality runs the mirrored picture as well, flips that map back so the pixels
    // line up, and averages: 0.9 and 0.5 give 0.7. It costs a second run.
    if (quality == ExportBlurQuality::accurate) {
      cv::Mat flipped;
      cv::flip(box.square, flipped, 1);
      mirrored = run(flipped.ptr());
      if (!mirrored) return std::nullopt;
      cv::Mat other(kSide, kSide, CV_32F, mirrored->data());
      cv::flip(other, other, 1);
      map = (map + other) * 0.5;
    }
    PersonMask mask{maskWidth, maskHeight, std::vector<std::uint8_t>(static_cast<std::size_t>(maskWidth) * maskHeight)};
    // Wraps the mask's own bytes, so convertTo below fills them directly; a probability of 0.2
    // becomes 51.
    cv::Mat out(maskHeight, maskWidth, CV_8U, mask.values.data());
    cv::Mat scaled;
    cv::resize(map(box.content), scaled, out.size(), 0, 0, cv::INTER_LINEAR);
    scaled.convertTo(out, CV_8U, 255.0);
    return mask;
  } catch (const cv::Exception& e) {
    Log::media().warning("person segmentation failed: {}", e.what());
    return std::nullopt;
  }
}

}  // namespace kovane::native::segmentation
