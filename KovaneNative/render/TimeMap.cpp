/*
 * Works out which source time survives the cuts and where it lands in the output. keptRanges
 * inverts the cuts, speedScaleSteps places the speed regions on the timeline left after them, and
 * TimeMap joins both with the overall speed into pieces of constant rate. Lengths of retimed
 * stretches are snapped to the tick grid in the steps and in the map, so that the map agrees with
 * tracks stretched in whole ticks.
 */
#include "render/TimeMap.h"

#include <algorithm>

#include "render/Ticks.h"

namespace kovane::native::render {

// Walks the cuts by start while cursor marks the end of what has been cut so far. For 0 to 10 with
// cuts 2 to 5 and 4 to 6, the result is 0 to 2 and 6 to 10.
std::vector<KeptRange> keptRanges(const std::vector<ExportTimeRange>& cuts, double start, double end) {
  std::vector<ExportTimeRange> sorted = cuts;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ExportTimeRange& a, const ExportTimeRange& b) { return a.start < b.start; });
  double cursor = start;
  std::vector<KeptRange> out;
  for (const auto& cut : sorted) {
    // A cut that ends at or before the cursor lies inside earlier ones and must not pull it back.
    if (cut.end > cursor && cut.start < end) {
      if (cut.start > cursor) out.push_back({cursor, std::min(end, cut.start)});
      cursor = cut.end;
    }
  }
  if (end > cursor) out.push_back({cursor, end});
  // Slivers of half a millisecond or less are dropped.
  std::erase_if(out, [](const KeptRange& r) { return !(r.end - r.start > 0.0005); });
  return out;
}

std::vector<ScaleStep> speedScaleSteps(const std::vector<KeptRange>& kept,
                                       const std::vector<ExportSpeedRegion>& speedRegions) {
  std::vector<ScaleStep> steps;
  double position = 0;
  for (const auto& [ks, ke] : kept) {
    for (const auto& region : speedRegions) {
      if (!(region.speed > 0) || !(std::abs(region.speed - 1) > 1e-9)) continue;
      const double lo = std::max(ks, region.start);
      const double hi = std::min(region.end, ke);
      // With 0 to 2 and 6 to 10 kept, a region from 7 to 9 becomes a step at 7 - 6 + 2 = 3, of
      // length 2.
      if (hi - lo > 1e-6) steps.push_back({onGrid(lo - ks + position), onGrid(hi - lo), region.speed});
    }
    position = onGrid(position + ke - ks);
  }
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScaleStep& a, const ScaleStep& b) { return a.start > b.start; });
  return steps;
}

TimeMap::TimeMap(const std::vector<KeptRange>& kept, const std::vector<ExportSpeedRegion>& speedRegions, double speed) {
  const double overall = speed > 0 ? speed : 1;
  std::vector<ExportSpeedRegion> valid;
  for (const auto& region : speedRegions) {
    if (region.end > region.start && region.speed > 0) valid.push_back(region);
  }
  std::stable_sort(valid.begin(), valid.end(),
                   [](const ExportSpeedRegion& a, const ExportSpeedRegion& b) { return a.start < b.start; });
  double out = 0;
  for (const auto& [ks, ke] : kept) {
    double cursor = ks;
    for (const auto& [rs, re, rsp] : valid) {
      // Regions are met by start, so where two overlap the earlier one holds the shared time and
      // the later one begins at the cursor.
      if (!(re > cursor && ke > rs)) continue;
      if (rs > cursor) {
        pieces_.push_back({cursor, rs, out, overall});
        out += (rs - cursor) / overall;
      }
      const double lo = std::max(cursor, rs);
      const double hi = std::min(ke, re);
      const double length = hi - lo;
      // The rate is derived from the snapped output length. One second at speed 7 is 85.7 ticks,
      // snapped to 86, so the effective rate is about 6.98. A stretch that snaps to nothing keeps
      // its nominal speed.
      const double q = onGrid(length / rsp);
      const double effective = q > 0 ? length / q : rsp;
      pieces_.push_back({lo, hi, out, effective * overall});
      out += length / (effective * overall);
      cursor = hi;
    }
    if (ke > cursor) {
      pieces_.push_back({cursor, ke, out, overall});
      out += (ke - cursor) / overall;
    }
  }
  std::erase_if(pieces_, [](const Piece& p) { return !(p.sourceEnd - p.sourceStart > 1e-9); });
}

std::optional<double> TimeMap::outputTime(double source) const {
  for (const auto& p : pieces_) {
    // Both ends count, so a time shared by two pieces resolves to the earlier one. A time that was
    // cut out has no output time.
    if (p.sourceStart <= source && source <= p.sourceEnd) return p.outStart + (source - p.sourceStart) / p.rate;
  }
  return std::nullopt;
}

// Takes the start from the first piece touched and the end from the last. With 0 to 2 and 6 to 10
// kept at normal speed, 1 to 7 maps to 1 to 3.
std::optional<std::pair<double, double>> TimeMap::outputSpan(double start, double end) const {
  std::optional<double> outStart;
  double outEnd = 0;
  for (const auto& p : pieces_) {
    const double lo = std::max(start, p.sourceStart);
    const double hi = std::min(p.sourceEnd, end);
    if (!(hi > lo)) continue;
    if (!outStart) outStart = p.outStart + (lo - p.sourceStart) / p.rate;
    outEnd = p.outStart + (hi - p.sourceStart) / p.rate;
  }
  if (!outStart || !(outEnd > *outStart)) return std::nullopt;
  return std::pair{*outStart, outEnd};
}

std::vector<double> TimeMap::joins() const {
  std::vector<double> out;
  for (std::size_t i = 1; i < pieces_.size(); ++i) {
    // Pieces that touch in the source differ just in rate, so playback runs on and no join is
    // reported.
    if (std::abs(pieces_[i].sourceStart - pieces_[i - 1].sourceEnd) > 1e-9) out.push_back(pieces_[i].outStart);
  }
  return out;
}

double TimeMap::outputEnd() const {
  if (pieces_.empty()) return 0;
  const auto& p = pieces_.back();
  return p.outStart + (p.sourceEnd - p.sourceStart) / p.rate;
}

}  // namespace kovane::native::render
