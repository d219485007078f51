/*
 * Turns fades, cuts and loud stretches of the recording into gain ramps, and those into a gain per
 * sample. Breakpoint lists mark where a gain may bend, rampsFrom evaluates the gain function at
 * neighbouring breakpoints, and GainCurve snaps the ramps to the tick grid and interpolates.
 * duckingIntervals yields the output-time intervals that musicEnvelope takes. Only GainCurve keeps
 * state; the other functions work from their arguments alone.
 */
#include "render/AudioEnvelope.h"

#include <algorithm>
#include <cmath>

#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

// Infinity counts as bad input and gives silence, not full volume.
double volumeClamp(double v) {
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

double factorClamp(double v) {
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// The gain is evaluated only at breakpoints and taken as a straight line between them, so a bend
// whose time is not in the list is lost.
template <class Gain>
std::vector<Ramp> rampsFrom(std::vector<double> points, double length, Gain gain) {
  if (!(length > 0)) return {};
  points.push_back(0);
  points.push_back(length);
  // Points outside the range move onto its ends, where unique drops the duplicates; a fade-out of
  // 0, for one, puts its breakpoint exactly at the end.
  for (double& p : points) {
    p = std::max(p, 0.0);
    p = std::min(p, length);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  std::vector<Ramp> out;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double a = points[i];
    const double b = points[i + 1];
    if (b - a > 1e-6) out.push_back({a, b, gain(a), gain(b)});
  }
  return out;
}

}  // namespace

namespace AudioEnvelope {

std::vector<double> recordingBreakpoints(const std::vector<double>& cutPoints, double duration,
                                         const ExportAudioFades& fades) {
  std::vector<double> points = {fades.fadeIn, duration - fades.fadeOut};
  if (fades.cutFade > 0) {
    for (double c : cutPoints) {
      points.push_back(c - fades.cutFade);
      points.push_back(c);
      points.push_back(c + fades.cutFade);
    }
  }
  return points;
}

std::vector<Ramp> recordingRamps(const std::vector<double>& breakpoints, const std::vector<double>& cutPoints,
                                 double duration, double volume, const ExportAudioFades& fades) {
  return rampsFrom(breakpoints, duration, [&](double t) {
    double g = volumeClamp(volume);
    if (fades.fadeIn > 0 && t < fades.fadeIn) g *= factorClamp(t / fades.fadeIn);
    if (fades.fadeOut > 0 && t > duration - fades.fadeOut) g *= factorClamp((duration - t) / fades.fadeOut);
    if (fades.cutFade > 0) {
      for (double c : cutPoints) {
        // With a cut at 5 and a cutFade of 0.25 the factor is 1 at 4.75, 0 at 5 and 1 again at
        // 5.25. Dips of cuts closer together than that multiply.
        if (std::abs(t - c) < fades.cutFade) g *= factorClamp(std::abs(t - c) / fades.cutFade);
      }
    }
    return factorClamp(g);
  });
}

std::vector<Ramp> musicEnvelope(const ExportMusic& music, const std::vector<DuckInterval>& ducking, double length) {
  std::vector<double> points = {music.fadeIn, length - music.fadeOut};
  if (music.duck) {
    for (const auto& [s, e] : ducking) {
      // These offsets must match the 0.08 s descent and 0.4 s recovery in duckGain, or the ramps
      // miss its corners.
      points.insert(points.end(), {s - 0.08, s, e, e + 0.4});
    }
  }
  return musicRamps(points, music, length, ducking);
}

std::vector<Ramp> musicRamps(const std::vector<double>& breakpoints, const ExportMusic& music, double length,
                             const std::vector<DuckInterval>& ducking) {
  return rampsFrom(breakpoints, length, [&](double t) {
    if (t < 0 || t > length) return 0.0;
    double g = volumeClamp(music.volume);
    if (music.fadeIn > 0 && t < music.fadeIn) g *= factorClamp(t / music.fadeIn);
    if (music.fadeOut > 0 && t > length - music.fadeOut) g *= factorClamp((length - t) / music.fadeOut);
    if (music.duck) g *= duckGain(t, ducking, music.duck->amount);
    return factorClamp(g);
  });
}

// Overlapping intervals do not add up: the lowest candidate wins. An amount of 0.75 gives a level
// of 0.25; around an interval from 2 to 3 the gain is 0.625 both at 1.96, halfway down, and at
// 3.2, halfway back.
double duckGain(double t, const std::vector<DuckInterval>& intervals, double amount) {
  const double level = (std::isfinite(amount) && amount > 0) ? 1 - std::min(amount, 1.0) : 1.0;
  const double depth = 1 - level;
  double result = 1;
  for (const auto& [s, e] : intervals) {
    double candidate = 1;
    if (s <= t && t <= e) {
      candidate = level;
    } else if (s - 0.08 <= t && t < s) {
      candidate = 1 - depth * (t - (s - 0.08)) / 0.08;
    } else if (e < t && t <= e + 0.4) {
      candidate = level + depth * (t - e) / 0.4;
    } else {
      continue;
    }
    result = std::min(result, candidate);
  }
  return result;
}

std::vector<DuckInterval> duckingIntervals(const std::vector<double>& levels, double w, double thresholdDb,
                                           const TimeMap& map) {
  if (!(w > 0)) return {};
  std::vector<DuckInterval> intervals;
  if (!map.pieces().empty()) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      // A NaN level fails this test as well and counts as quiet.
      if (!(levels[i] > thresholdDb)) continue;
      const double ws = static_cast<double>(i) * w;
      const double we = ws + w;
      std::optional<double> start;
      double end = 0;
      for (const auto& p : map.pieces()) {
        const double lo = std::max(ws, p.sourceStart);
        const double hi = std::min(p.sourceEnd, we);
        if (!(hi > lo)) continue;
        // With sourceStart 10, outStart 2 and rate 2, source second 12 lands at output second 3. A
        // window across several pieces runs from its start in the first to its end in the last.
        if (!start) start = (lo - p.sourceStart) / p.rate + p.outStart;
        end = (hi - p.sourceStart) / p.rate + p.outStart;
      }
      if (start && end > *start) intervals.push_back({*start, end});
    }
  }
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const DuckInterval& a, const DuckInterval& b) { return a.start < b.start; });
  std::vector<DuckInterval> merged;
  for (const auto& interval : intervals) {
    // The 0.4 s recovery could not finish in so short a gap, so 1 to 2 and 2.25 to 3 become 1 to
    // 3.
    if (!merged.empty() && interval.start - merged.back().end <= 0.3) {
      merged.back().end = std::max(merged.back().end, interval.end);
    } else {
      merged.push_back(interval);
    }
  }
  return merged;
}

}  // namespace AudioEnvelope

// Every repeat starts again at the offset, not at the file's beginning: 10 s of file with offset 2
// under 20 s gives pieces at 0, 8 and 16, of lengths 8, 8 and 4.
std::vector<MusicSegment> planMusic(const ExportMusic& music, double fileSeconds, double duration) {
  const double start = music.offset >= 0 ? music.offset : 0;
  const double available = fileSeconds - start;
  if (!(available > 0.01) || !(duration > 0)) return {};
  const double cover = music.repeats ? duration : std::min(available, duration);
  if (!(cover - 1e-6 > 0)) return {};
  std::vector<MusicSegment> out;
  double u = 0;
  do {
    const double length = std::min(cover - u, available);
    out.push_back({start, u, length});
    u += length;
  } while (u < cover - 1e-6);
  return out;
}

void GainCurve::addRamps(const std::vector<Ramp>& ramps, double offset) {
  for (const auto& r : ramps) {
    const std::int64_t start = toTicks(r.start + offset);
    const std::int64_t end = toTicks(r.end + offset);
    if (end <= start) continue;
    ramps_.push_back(
        {start * kSamplesPerTick, end * kSamplesPerTick, static_cast<float>(r.from), static_cast<float>(r.to)});
  }
  // atSample's binary search needs this order. Being stable, the sort leaves the ramp added last
  // behind others with the same start, so that one decides.
  std::stable_sort(ramps_.begin(), ramps_.end(),
                   [](const SampleRamp& a, const SampleRamp& b) { return a.start < b.start; });
}

float GainCurve::atSample(std::int64_t index) const {
  // The last ramp that has begun decides: inside it the line, past it its end value.
  auto it = std::upper_bound(ramps_.begin(), ramps_.end(), index,
                             [](std::int64_t i, const SampleRamp& r) { return i < r.start; });
  if (it == ramps_.begin()) return initial_;
  --it;
  if (index >= it->end) return it->to;
  // addRamps skips empty ramps, so the divisor is never zero.
  const float u = static_cast<float>(index - it->start) / static_cast<float>(it->end - it->start);
  return it->from + (it->to - it->from) * u;
}

}  // namespace kovane::native::render
