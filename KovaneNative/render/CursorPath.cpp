/*
 * Reads the recorded pointer and answers where it is, how it trails and how visible it is at an
 * output time. Loading parses the track line by line, moves each sample into output time and drops
 * those that have none. The constructor then sorts the samples and derives a sorted list of
 * activity times, and the queries search these two lists. Nothing changes after construction, so
 * the const queries share no mutable state.
 */
#include "render/CursorPath.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "bridge/JsonCoding.h"
#include "bridge/Log.h"
#include "render/RegularFile.h"

namespace kovane::native::render {

std::optional<CursorSample> CursorSample::parse(std::string_view line) {
  auto parsed = parseJson(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // A key of the wrong type counts as absent, so a bad optional field does not cost the whole
  // sample.
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = parsed->find(key);
    if (it == parsed->end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = parsed->find(key);
    if (it == parsed->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto t = number("t");
  const auto x = number("x");
  const auto y = number("y");
  if (!t || !x || !y) return std::nullopt;
  CursorSample sample;
  sample.t = *t;
  sample.x = *x;
  sample.y = *y;
  if (auto c = text("c")) sample.cursor = std::move(*c);
  sample.down = text("down");
  sample.up = text("up");
  sample.size = number("s");
  return sample;
}

// Sorting comes first, because the activity test compares neighbours and the queries use binary
// search. The first sample, a press or release, and a move of more than 0.0015 on either axis
// count as activity.
CursorPath::CursorPath(std::vector<CursorSample> samples, std::vector<double> joins)
    : samples_(std::move(samples)), joins_(std::move(joins)) {
  std::stable_sort(samples_.begin(), samples_.end(),
                   [](const CursorSample& a, const CursorSample& b) { return a.t < b.t; });
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    const auto& s = samples_[i];
    const bool active = i == 0 || s.down || s.up || std::abs(s.x - samples_[i - 1].x) > 0.0015 ||
                        std::abs(s.y - samples_[i - 1].y) > 0.0015;
    if (active) activity_.push_back(s.t);
  }
}

// Finds the nearest sample and, with smoothing, replaces its position by a Gaussian average of the
// samples around t.
std::optional<CursorPath::Point> CursorPath::point(double t, double smoothing) const {
  if (samples_.empty()) return std::nullopt;
  auto it =
      std::lower_bound(samples_.begin(), samples_.end(), t, [](const CursorSample& s, double v) { return s.t < v; });
  std::size_t c = it == samples_.end() ? samples_.size() - 1 : static_cast<std::size_t>(it - samples_.begin());
  // The search lands on the first sample at or after t, so the one before may be nearer. On a tie
  // the earlier wins: between 1.0 and 1.5, t = 1.25 takes 1.0.
  if (c > 0 && std::abs(samples_[c - 1].t - t) <= std::abs(samples_[c].t - t)) --c;
  const double s = smoothing > 0 ? std::min(smoothing, 1.0) : 0.0;
  double x = samples_[c].x;
  double y = samples_[c].y;
  if (s > 0.0001) {
    // Full smoothing reaches 0.22 seconds to each side, which is three sigma; half smoothing
    // reaches 0.11.
    const double sigma = 0.22 * s / 3;
    const double radius = 3 * sigma;
    double sum = 0, sx = 0, sy = 0;
    auto add = [&](std::size_t i) {
      const double d = (samples_[i].t - t) / sigma;
      const double w = std::exp(-0.5 * d * d);
      sum += w;
      sx += w * samples_[i].x;
      sy += w * samples_[i].y;
    };
    // Walks outwards from the nearest sample and stops at the first one too far away, which the
    // sorted order allows.
    for (std::size_t i = c + 1; i-- > 0 && t - samples_[i].t <= radius;) add(i);
    for (std::size_t i = c + 1; i < samples_.size() && samples_[i].t - t <= radius; ++i) add(i);
    if (sum > 0) {
      x = sx / sum;
      y = sy / sum;
    }
  }
  // Shape and size come from the nearest sample, as they cannot be averaged like a position.
  return Point{x, y, samples_[c].cursor, samples_[c].size};
}

// Gives the pointer alone, or preceded by four fainter earlier positions when it moves fast.
std::vector<CursorPath::Weighted> CursorPath::blurTrail(double t, double smoothing) const {
  auto p0 = point(t, smoothing);
  if (!p0) return {};
  for (double j : joins_) {
    // The pointer can jump where two kept ranges meet, and a trail across the join would draw a
    // movement that was not recorded.
    if (t - 0.05 - 1e-9 < j && j <= t + 1e-9) return {{*p0, 1.0}};
  }
  auto p1 = point(t - 0.05, smoothing);
  if (!p1) return {{*p0, 1.0}};
  const double speed = std::hypot(p0->x - p1->x, p0->y - p1->y) / 0.05;
  // Measured over the last 0.05 seconds: a move of 0.1 is a speed of 2 and leaves a trail, while
  // 0.05 is 1 and does not.
  if (speed <= 1.5) return {{*p0, 1.0}};
  static constexpr double kWeights[] = {0.45, 0.30, 0.18, 0.08};
  std::vector<Weighted> out;
  // Oldest first, from t - 0.05 at weight 0.08 to t - 0.0125 at 0.45. Each uses the current shape
  // and size, so the trail does not change shape midway.
  for (int k = 4; k >= 1; --k) {
    if (auto g = point(t - 0.0125 * k, smoothing)) out.push_back({{g->x, g->y, p0->cursor, p0->size}, kWeights[k - 1]});
  }
  out.push_back({*p0, 1.0});
  return out;
}

std::optional<double> CursorPath::lastActivity(double atOrBefore) const {
  auto it = std::upper_bound(activity_.begin(), activity_.end(), atOrBefore);
  if (it == activity_.begin()) return std::nullopt;
  return *(it - 1);
}

std::optional<double> CursorPath::nextActivity(double atOrAfter) const {
  auto it = std::lower_bound(activity_.begin(), activity_.end(), atOrAfter);
  if (it == activity_.end()) return std::nullopt;
  return *it;
}

std::optional<double> CursorPath::visibility(double t, std::optional<double> hideIdleSeconds) const {
  double v = 1;
  if (hideIdleSeconds && !activity_.empty()) {
    const auto last = lastActivity(t);
    const auto next = nextActivity(t);
    std::optional<double> fadeIn;
    // Rises from 0 to 1 in the 0.12 seconds before the next activity: 0.03 seconds ahead gives
    // 0.75. It is negative when the activity is further off.
    if (next) fadeIn = 1 - (*next - t) / 0.12;
    if (!last) {
      if (!fadeIn || *fadeIn < 0) return std::nullopt;
      v = *fadeIn;
    } else {
      const double idle = t - *last;
      if (idle <= *hideIdleSeconds) {
        v = 1;
      } else {
        const double fadeOut = std::max(0.0, 1 - (idle - *hideIdleSeconds) / 0.35);
        // The larger fade wins, so a pointer about to move again does not dip first. With a limit
        // of 2 seconds, 2.07 idle seconds fade it to 0.8.
        v = (fadeIn && *fadeIn >= 0) ? std::max(fadeOut, *fadeIn) : fadeOut;
        if (v <= 0) return std::nullopt;
      }
    }
  }
  if (v >= 1) v = 1;
  if (v <= 0.001) return std::nullopt;
  return v;
}

std::optional<CursorPath> loadCursorPath(const VideoEditsParams& edits, const std::optional<std::string>& trackPath,
                                         const TimeMap& map, bool* unreadable) {
  if (!edits.cursor || !edits.cursor->draw || !trackPath || trackPath->empty()) return std::nullopt;
  std::vector<CursorSample> samples;
  samples.reserve(1024);
  auto read = forEachTrackLine(*trackPath, [&](std::string_view line) {
    auto sample = CursorSample::parse(line);
    if (!sample) return;
    auto t = map.outputTime(sample->t);
    if (!t) return;
    // From here on the sample's time is in output seconds, as the queries expect.
    sample->t = *t;
    samples.push_back(std::move(*sample));
  });
  if (!read) {
    Log::capture().error("cursor track could not be read; the cursor will not be drawn");
    // Set only on a failed read and never cleared here, so the caller must start it at false. A
    // track with no usable samples gives none without setting it.
    if (unreadable) *unreadable = true;
    return std::nullopt;
  }
  if (samples.empty()) return std::nullopt;
  return CursorPath(std::move(samples), map.joins());
}

// The result points into the static table, so it stays valid after `name` is gone.
std::string_view cursorShapeKey(std::string_view name) {
  for (auto shape : kCursorShapes) {
    if (shape == name) return shape;
  }
  return "arrow";
}

}  // namespace kovane::native::render
