#include "panels/ScrollStitcher.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kovane::native::panels {
namespace {

constexpr int kSamplesPerRow = 64;
// Shifts below this are never a scroll step of their own (besides 0, "did not move").
constexpr int kSmallestShift = 8;
constexpr double kMatchBelow = 6.0;

std::vector<std::uint8_t> copyRows(const BgraView& frame, int fromRow, int rows) {
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
  std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* target = out.data() + rowBytes * static_cast<std::size_t>(r);
    std::memcpy(target, frame.row(fromRow + r), rowBytes);
    // The fourth byte is padding in the grab; the picture is written opaque.
    for (std::size_t i = 3; i < rowBytes; i += 4) target[i] = 0xFF;
  }
  return out;
}

}  // namespace

std::vector<double> ScrollStitcher::signature(const BgraView& frame) {
  std::vector<double> rows(static_cast<std::size_t>(std::max(0, frame.height)), 0.0);
  if (frame.empty()) return rows;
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
    firstHeight_ = frame.height;
    first_ = copyRows(frame, 0, frame.height);
    reference_ = signature(frame);
    accepted_ = 1;
    return Outcome::first;
  }
  if (frame.width != width_ || frame.height != firstHeight_) return Outcome::wrongSize;
  const int height = firstHeight_;
  const int maxShift = height - static_cast<int>(std::trunc(height * 0.15));
  if (maxShift < 9) return Outcome::tooShort;

  auto current = signature(frame);
  int best = 0;
  double bestScore = score(reference_, current, 0);
  for (int k = kSmallestShift; k <= maxShift; ++k) {
    const double s = score(reference_, current, k);
    if (s < bestScore) {
      bestScore = s;
      best = k;
    }
  }
  if (!(bestScore < kMatchBelow)) return Outcome::noMatch;
  if (best == 0) return Outcome::unmoved;

  pieces_.push_back(copyRows(frame, height - best, best));
  appendedRows_ += best;
  reference_ = std::move(current);
  ++accepted_;
  return Outcome::appended;
}

std::size_t ScrollStitcher::bytes() const {
  std::size_t total = first_.size();
  for (const auto& piece : pieces_) total += piece.size();
  return total;
}

bool ScrollStitcher::forEachRow(const std::function<bool(const std::uint8_t* row)>& write) const {
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  for (std::size_t offset = 0; offset < first_.size(); offset += rowBytes) {
    if (!write(first_.data() + offset)) return false;
  }
  for (const auto& piece : pieces_) {
    for (std::size_t offset = 0; offset < piece.size(); offset += rowBytes) {
      if (!write(piece.data() + offset)) return false;
    }
  }
  return true;
}

void ScrollStitcher::clear() {
  *this = ScrollStitcher();
}

}  // namespace kovane::native::panels
