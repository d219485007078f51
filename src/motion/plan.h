#pragma once

// The zoom planner: moments where an export should move in on the part of the picture where the
// user clicked, dragged or let the pointer rest, found in the recording's cursor track. It only
// reads; the zooms it gives follow the edit model's rules closely enough to be drawn as they are.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "database/recording_tracks.h"
#include "errors/app_error.h"
#include "motion/cursor_track.h"
#include "settings/enums.h"

namespace kovane::motion {

// Sizes are fractions of the picture's side, times are seconds.
struct ZoomTuning {
  double min_size = 0.4;
  double max_size = 0.7;
  double padding = 0.12;
  double lead_s = 0.6;
  double tail_s = 1.2;
  double cluster_gap_s = 2.5;
  double min_duration_s = 1.2;
  double dwell_min_s = 0.45;
  double dwell_max_s = 2.6;
  double still_tolerance = 0.02;

  // The widest box of points one zoom may cover.
  double max_extent() const { return max_size - 2 * padding; }
};

// Less motion gives the gentle set whatever the intensity; "intense" the tight one; else standard.
ZoomTuning tuning_for(bool less_motion, settings::ZoomIntensity intensity);

struct FocusPoint {
  double t = 0;
  double x = 0;
  double y = 0;
};

struct ZoomSuggestion {
  bool has_track = false;
  std::vector<database::ZoomSegment> zooms;
};

// Plans from samples fed one by one in file order (already filtered as read_cursor_track
// filters them); memory grows with the focus points, not with the track.
class ZoomPlanner {
 public:
  ZoomPlanner(double duration, const ZoomTuning& tuning);
  void add(CursorSample sample);
  std::vector<database::ZoomSegment> finish();

 private:
  void close_rest();
  void keep_point(std::vector<FocusPoint>& into, const CursorSample& at);

  double duration_;
  ZoomTuning tuning_;
  std::optional<double> shift_;  // subtracted from every t once the first sample shows a clock offset
  std::size_t index_ = 0;
  std::vector<FocusPoint> presses_;
  std::vector<FocusPoint> drags_;
  std::vector<FocusPoint> drag_open_;  // points of the drag under way, kept if it ends away from its start
  std::optional<CursorSample> drag_start_;
  std::size_t drag_start_index_ = 0;
  std::optional<CursorSample> anchor_;
  CursorSample last_;
  std::vector<FocusPoint> rest_candidates_;
};

// One zoom around a cluster of points (in time order), or none when it would have no length.
std::optional<database::ZoomSegment> zoom_for_cluster(std::span<const FocusPoint> points, double duration,
                                                      const ZoomTuning& tuning);

// The recording's zoom suggestion. An unknown recording fails as recording_by_id does; a track
// that cannot be read is logged and gives no track.
AppResult<ZoomSuggestion> plan_zooms(const Core& core, std::string_view recording_id);

// {"has_track":…,"zooms":[…]} as the editor reads it.
std::string serialize_zoom_suggestion(const ZoomSuggestion& suggestion);

}  // namespace kovane::motion
