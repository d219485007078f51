#pragma once

// Source seconds of a recording against seconds of its edited output: the ranges left after the
// cuts, the retiming steps of the speed regions, and the map of pieces between the two time bases.
// Everything here is a pure function of its inputs.

#include <optional>
#include <utility>
#include <vector>

#include "bridge/EditModels.h"

namespace kovane::native::render {

struct KeptRange {
  double start = 0;
  double end = 0;
  friend bool operator==(const KeptRange&, const KeptRange&) = default;
};

// A stretch of the cut timeline (source time with the cuts removed) that plays at `speed`.
struct ScaleStep {
  double start = 0;
  double length = 0;
  double speed = 1;
  friend bool operator==(const ScaleStep&, const ScaleStep&) = default;
};

std::vector<KeptRange> keptRanges(const std::vector<ExportTimeRange>& cuts, double start, double end);

// Latest start first, so retiming one step leaves the starts of the steps still to come in place.
std::vector<ScaleStep> speedScaleSteps(const std::vector<KeptRange>& kept,
                                       const std::vector<ExportSpeedRegion>& speedRegions);

class TimeMap {
 public:
  struct Piece {
    double sourceStart = 0;
    double sourceEnd = 0;
    double outStart = 0;
    double rate = 1;  // source seconds per output second
    friend bool operator==(const Piece&, const Piece&) = default;
  };

  TimeMap() = default;
  TimeMap(const std::vector<KeptRange>& kept, const std::vector<ExportSpeedRegion>& speedRegions, double speed);
  explicit TimeMap(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

  const std::vector<Piece>& pieces() const { return pieces_; }
  std::optional<double> outputTime(double source) const;
  std::optional<std::pair<double, double>> outputSpan(double start, double end) const;
  // Output times at which playback jumps in the source (the cuts).
  std::vector<double> joins() const;
  double outputEnd() const;

 private:
  std::vector<Piece> pieces_;
};

}  // namespace kovane::native::render
