/*
 * Joins successive grabs of a scrolling view into one tall picture, kept as rows in blocks so that
 * growing it never moves earlier rows. A grab is reduced to one brightness per row and compared
 * with the last accepted grab at each candidate shift, and only the newly revealed bottom rows are
 * added. A later grab that is refused or has not moved changes nothing, so the next is still
 * compared with the last accepted one.
 */
#include "panels/ScrollStitcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kovane::native::panels {
namespace {

constexpr int kSamplesPerRow = 64;
// Shifts below this are never a scroll step of their own (besides 0, "did not move").
constexpr int kSmallestShift = 8;
constexpr double kMatchBelow = 6.0;
// The fourth byte of a little-endian B, G, R, X pixel read as one word.
constexpr std::uint32_t kOpaque = 0xFF000000u;

}  // namespace

ScrollStitcher::Block ScrollStitcher::heapBlock(std::size_t bytes) {
  return Block(new std::uint8_t[bytes], [](std::uint8_t* block) { delete[] block; });
}

// The padding byte of the grab is not copied: the picture is written opaque, in one pass.
void ScrollStitcher::appendRows(const BgraView& frame, int fromRow, int rows) {
  const std::size_t bytesPerRow = rowBytes();
  for (int r = 0; r < rows; ++r) {
    // The start row comes from the counts of rows already held, so add must raise them only after
    // this call. With 100 rows a block, row 250 goes to block 2 at row 50.
    const std::size_t index = static_cast<std::size_t>(firstHeight_ + appendedRows_) + static_cast<std::size_t>(r);
    if (index / rowsPerBlock_ >= blocks_.size()) blocks_.push_back(source_(rowsPerBlock_ * bytesPerRow));
    std::uint8_t* target = blocks_[index / rowsPerBlock_].get() + (index % rowsPerBlock_) * bytesPerRow;
    const std::uint8_t* source = frame.row(fromRow + r);
    for (std::size_t i = 0; i < bytesPerRow; i += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, source + i, 4);
      pixel |= kOpaque;
      std::memcpy(target + i, &pixel, 4);
    }
  }
}

std::vector<double> ScrollStitcher::signature(const BgraView& frame) {
  std::vector<double> rows(static_cast<std::size_t>(std::max(0, frame.height)), 0.0);
  if (frame.empty()) return rows;
  // A width of 1920 gives a step of 30 and 64 samples; below 128 every pixel is read.
  const int step = std::max(1, frame.width / kSamplesPerRow);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* line = frame.row(y);
    double sum = 0;
    int count = 0;
    for (int x = 0; x < frame.width; x += step) {
      const std::uint8_t* p = line + static_cast<std::size_t>(x) * 4;
      sum += 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
      ++count;
    }
    rows[static_cast<std::size_t>(y)] = count > 0 ? sum / count : 0;
  }
  return rows;
}

// Compares current row l with reference row shift + l, as if the content had moved up by shift
// rows; lower is a better match. Every second row is read.
double ScrollStitcher::score(const std::vector<double>& reference, const std::vector<double>& current, int shift) {
  const int height = static_cast<int>(current.size());
  const int overlap = height - shift;
  double sum = 0;
  for (int l = 0; l < overlap; l += 2) sum += std::abs(reference[shift + l] - current[l]);
  return sum / std::max(1, overlap / 2);
}

ScrollStitcher::Outcome ScrollStitcher::add(const BgraView& frame) {
  if (empty()) {
    if (frame.empty()) return Outcome::wrongSize;
    width_ = frame.width;
    rowsPerBlock_ = std::max<std::size_t>(1, blockBytes_ / rowBytes());
    appendRows(frame, 0, frame.height);
    firstHeight_ = frame.height;
    reference_ = signature(frame);
    accepted_ = 1;
    return Outcome::first;
  }
  if (frame.width != width_ || frame.height != firstHeight_) return Outcome::wrongSize;
  const int height = firstHeight_;
  // Keeps about 15% of the rows overlapping: a height of 1000 allows shifts up to 850.
  const int maxShift = height - static_cast<int>(std::trunc(height * 0.15));
  if (maxShift < 9) return Outcome::tooShort;

  auto current = signature(frame);
  int best = 0;
  double bestScore = score(reference_, current, 0);
  for (int k = kSmallestShift; k <= maxShift; ++k) {
    const double s = score(reference_, current, k);
    // Strictly less, so equal scores keep the smaller shift and a uniform page counts as unmoved.
    if (s < bestScore) {
      bestScore = s;
      best = k;
    }
  }
  if (!(bestScore < kMatchBelow)) return Outcome::noMatch;
  if (best == 0) return Outcome::unmoved;

  appendRows(frame, height - best, best);
  appendedRows_ += best;
  reference_ = std::move(current);
  ++accepted_;
  return Outcome::appended;
}

std::size_t ScrollStitcher::bytes() const {
  return static_cast<std::size_t>(height()) * rowBytes();
}

// Hands over single rows from top to bottom, as rows are contiguous only within a block; a false
// from write ends the walk.
bool ScrollStitcher::forEachRow(const std::function<bool(const std::uint8_t* row)>& write) const {
  const std::size_t rows = static_cast<std::size_t>(height());
  for (std::size_t index = 0; index < rows; ++index) {
    if (!write(blocks_[index / rowsPerBlock_].get() + (index % rowsPerBlock_) * rowBytes())) return false;
  }
  return true;
}

// Keeps the block source and block size for the next picture.
void ScrollStitcher::clear() {
  *this = ScrollStitcher(source_, blockBytes_);
}

}  // namespace kovane::native::panels
