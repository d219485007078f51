/*
 * Turns a cursor track into zoom segments. plan_zooms streams the samples into a ZoomPlanner,
 * whose add collects presses, drag points and rests; finish then merges them by time, splits them
 * into clusters and makes one zoom of each. Samples must arrive in time order, and finish comes
 * once, after the last of them. A missing or unreadable track gives an empty suggestion, not an
 * error.
 */
#include "motion/plan.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "logging/log.h"
#include "settings/settings_store.h"

namespace kovane::motion {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::motion";

using database::ZoomSegment;

bool in_time(double t, double duration) {
  return t >= 0 && t <= duration;
}

// Whether some point of `sorted` (times ascending) lies less than `gap` from `t`.
bool near_any(const std::vector<double>& sorted, double t, double gap) {
  // Only the neighbours on either side of t can be nearest, so two comparisons are enough.
  const auto after = std::lower_bound(sorted.begin(), sorted.end(), t);
  if (after != sorted.end() && std::abs(*after - t) < gap) return true;
  return after != sorted.begin() && std::abs(*std::prev(after) - t) < gap;
}

struct Box {
  double min_x, max_x, min_y, max_y;
  explicit Box(const FocusPoint& p) : min_x(p.x), max_x(p.x), min_y(p.y), max_y(p.y) {}
  // Returns a grown copy, so that finish can measure the larger box and still keep the old one if
  // the point doesn't fit.
  Box with(const FocusPoint& p) const {
    Box grown = *this;
    grown.min_x = std::min(min_x, p.x);
    grown.max_x = std::max(max_x, p.x);
    grown.min_y = std::min(min_y, p.y);
    grown.max_y = std::max(max_y, p.y);
    return grown;
  }
  double extent() const { return std::max(max_x - min_x, max_y - min_y); }
};

}  // namespace

// Less motion is tested first and so overrides the intensity. The sizes also set how far a cluster
// may spread: max_extent is 0.7 - 0.24 = 0.46 for the gentle and standard sets and 0.6 - 0.24 =
// 0.36 for the intense one.
ZoomTuning tuning_for(bool less_motion, settings::ZoomIntensity intensity) {
  if (less_motion) {
    return {.min_size = 0.55,
            .max_size = 0.7,
            .padding = 0.12,
            .lead_s = 0.8,
            .tail_s = 2.4,
            .cluster_gap_s = 5.0,
            .min_duration_s = 2.0,
            .dwell_min_s = 0.9,
            .dwell_max_s = 2.6,
            .still_tolerance = 0.02};
  }
  if (intensity == settings::ZoomIntensity::Intense) {
    return {.min_size = 0.4,
            .max_size = 0.6,
            .padding = 0.12,
            .lead_s = 0.5,
            .tail_s = 1.0,
            .cluster_gap_s = 1.8,
            .min_duration_s = 1.0,
            .dwell_min_s = 0.35,
            .dwell_max_s = 2.6,
            .still_tolerance = 0.02};
  }
  return ZoomTuning{};
}

ZoomPlanner::ZoomPlanner(double duration, const ZoomTuning& tuning) : duration_(duration), tuning_(tuning) {}

void ZoomPlanner::keep_point(std::vector<FocusPoint>& into, const CursorSample& at) {
  if (in_time(at.t, duration_)) into.push_back({at.t, at.x, at.y});
}

void ZoomPlanner::add(CursorSample sample) {
  // A track whose clock started long before the recording is moved so that it starts at 0.
  if (!shift_) shift_ = sample.t > std::max(duration_, 1.0) ? sample.t : 0.0;
  // The first sample fixes the shift for the whole track. In a 60 s recording a first t of 5000
  // makes 5002 into 2, while a first t of 0.3 shifts nothing.
  sample.t -= *shift_;
  const std::size_t index = index_++;

  if (sample.down) keep_point(presses_, sample);

  // A new press replaces a drag still open, whose points are dropped.
  if (sample.down) {
    drag_start_ = sample;
    drag_start_index_ = index;
    drag_open_.clear();
  }
  if (drag_start_) {
    // Every fourth sample counted from the press is enough to outline the drag and keeps memory
    // small. The press itself is the first of them.
    if ((index - drag_start_index_) % 4 == 0) keep_point(drag_open_, sample);
    if (!sample.down && sample.up) {
      const double tolerance = tuning_.still_tolerance;
      // Only the release position is compared with the start, so a plain click, or a drag that
      // returns to where it began, adds no drag points.
      if (std::abs(sample.x - drag_start_->x) > tolerance || std::abs(sample.y - drag_start_->y) > tolerance) {
        drags_.insert(drags_.end(), drag_open_.begin(), drag_open_.end());
      }
      drag_start_.reset();
      drag_open_.clear();
    }
  }

  // Movement is measured from the first sample of the rest, not from the previous one, so slow
  // drift ends it too: at 0.015 a sample, the second step is 0.03 away and over the 0.02
  // tolerance.
  if (!anchor_) {
    anchor_ = sample;
  } else if (std::abs(sample.x - anchor_->x) > tuning_.still_tolerance ||
             std::abs(sample.y - anchor_->y) > tuning_.still_tolerance) {
    // Must run before anchor_ and last_ change, as the rest is measured between them.
    close_rest();
    anchor_ = sample;
  }
  last_ = sample;
}

void ZoomPlanner::close_rest() {
  if (!anchor_) return;
  const double length = last_.t - anchor_->t;
  // Shorter stops are passing pauses and longer ones give no point either. With the standard set a
  // rest from 1.0 to 2.0 s becomes one point at 1.5 s.
  if (length >= tuning_.dwell_min_s && length <= tuning_.dwell_max_s) {
    const double middle = (anchor_->t + last_.t) / 2;
    if (in_time(middle, duration_)) rest_candidates_.push_back({middle, anchor_->x, anchor_->y});
  }
}

std::vector<ZoomSegment> ZoomPlanner::finish() {
  // The last rest has no later movement to close it.
  close_rest();
  anchor_.reset();
  // Written as a negation so that a NaN duration is turned away too.
  if (!(duration_ > 0)) return {};

  std::vector<double> taken;  // times of the press and drag points, ascending
  taken.reserve(presses_.size() + drags_.size());
  for (const auto& p : presses_) taken.push_back(p.t);
  for (const auto& p : drags_) taken.push_back(p.t);
  // near_any searches by halves and needs one ascending list, which presses followed by drags are
  // not.
  std::sort(taken.begin(), taken.end());
  // A rest counts only far from every other point; candidates come in time order, so the nearest
  // rest kept before is the last one.
  std::vector<FocusPoint> rests;
  for (const auto& candidate : rest_candidates_) {
    // With a gap of 2.6 s, a rest at 5.0 is dropped for a press at 7.0 but kept if the press is at
    // 8.0.
    if (near_any(taken, candidate.t, tuning_.dwell_max_s)) continue;
    if (!rests.empty() && std::abs(rests.back().t - candidate.t) < tuning_.dwell_max_s) continue;
    rests.push_back(candidate);
  }

  // Empties presses_, so a second call would plan without them.
  std::vector<FocusPoint> points = std::move(presses_);
  points.insert(points.end(), drags_.begin(), drags_.end());
  points.insert(points.end(), rests.begin(), rests.end());
  std::stable_sort(points.begin(), points.end(), [](const FocusPoint& a, const FocusPoint& b) { return a.t < b.t; });

  std::vector<ZoomSegment> zooms;
  const auto close_cluster = [&](std::span<const FocusPoint> cluster) {
    if (auto zoom = zoom_for_cluster(cluster, duration_, tuning_)) zooms.push_back(*zoom);
  };
  std::size_t begin = 0;
  std::optional<Box> box;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const FocusPoint& point = points[i];
    if (box) {
      const Box grown = box->with(point);
      // The pause is counted from the previous point, not from the cluster's start, so steady
      // clicking in one area stays one zoom however long it lasts. The point that breaks a limit
      // opens the next cluster.
      if (point.t - points[i - 1].t > tuning_.cluster_gap_s || grown.extent() > tuning_.max_extent()) {
        close_cluster(std::span(points).subspan(begin, i - begin));
        begin = i;
        box = Box(point);
      } else {
        box = grown;
      }
    } else {
      box = Box(point);
    }
  }
  if (box) close_cluster(std::span(points).subspan(begin));

  // Lead and tail can make neighbours overlap; the earlier zoom gives way. With the standard set,
  // distant points at 10 and 11 s give 9.4 to 11.2 and 10.4 to 12.2, and the first is cut to end
  // at 10.4.
  for (std::size_t i = 0; i + 1 < zooms.size(); ++i) {
    if (zooms[i].end > zooms[i + 1].start) zooms[i].end = zooms[i + 1].start;
  }
  // Comes after the cut, so the shortened length counts: the 1.0 s left in that example is under
  // 1.2 and goes.
  std::erase_if(zooms, [&](const ZoomSegment& z) { return z.end - z.start < tuning_.min_duration_s; });
  return zooms;
}

std::optional<ZoomSegment> zoom_for_cluster(std::span<const FocusPoint> points, double duration,
                                            const ZoomTuning& tuning) {
  if (points.empty()) return std::nullopt;
  const double start = std::max(points.front().t - tuning.lead_s, 0.0);
  const double end = std::min(points.back().t + tuning.tail_s, duration);
  if (start >= end) return std::nullopt;
  Box box(points.front());
  for (const auto& p : points) box = box.with(p);
  // Padding goes on both sides of the box. In the standard set a single point gives 0.24, raised
  // to 0.4, and an extent of 0.3 gives 0.54.
  double side = std::min(std::max(2 * tuning.padding + box.extent(), tuning.min_size), tuning.max_size);
  side = std::clamp(side, 0.05, 1.0);
  const double cx = (box.min_x + box.max_x) / 2;
  const double cy = (box.min_y + box.max_y) / 2;
  // Slides the frame back inside the picture instead of shrinking it: a centre at 0.9 with side
  // 0.4 would start at 0.7 and is moved to 0.6. The side is at most 1, so the upper bound never
  // falls below 0.
  const double x = std::clamp(cx - side / 2, 0.0, 1 - side);
  const double y = std::clamp(cy - side / 2, 0.0, 1 - side);
  return ZoomSegment{start, end, {x, y, side, side}, database::ExportEasing::Smooth};
}

AppResult<ZoomSuggestion> plan_zooms(const Core& core, std::string_view recording_id) {
  auto recording = database::recording_by_id(*core.db, recording_id);
  if (!recording) return std::unexpected(recording.error());
  if (!recording->cursor_track_path) return ZoomSuggestion{};

  const settings::Settings settings = settings::settings_snapshot(core);
  ZoomPlanner planner(recording->duration,
                      tuning_for(settings.recording.less_motion, settings.recording.zoom_intensity));
  auto read = read_cursor_track(*recording->cursor_track_path, [&](const CursorSample& s) { planner.add(s); });
  // Samples fed before the failure are discarded with the planner, so no zooms come from half a
  // track.
  if (!read) {
    const AppError error = AppError::internal("The cursor track could not be read: " + read.error().message);
    log::warn(kTarget, "cursor track unreadable for {}: {}", recording_id, display_name(error.code));
    return ZoomSuggestion{};
  }
  // A readable track reports has_track even when no zoom was found.
  return ZoomSuggestion{true, planner.finish()};
}

std::string serialize_zoom_suggestion(const ZoomSuggestion& suggestion) {
  // The ordered type writes the keys in the order they are set here.
  nlohmann::ordered_json out;
  out["has_track"] = suggestion.has_track;
  out["zooms"] = database::zoom_segments_to_json<nlohmann::ordered_json>(suggestion.zooms);
  return out.dump();
}

}  // namespace kovane::motion
