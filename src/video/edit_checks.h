#pragma once

// The checks an edit document passes before it is rendered: the trim an export asks for against
// the recording's length, then every member of the document against the trim window, in a fixed
// order. The first broken rule refuses with InvalidRequest and a sentence for the user; otherwise
// the document comes back normalised (clipped to the window, sorted, merged, members that change
// nothing removed). Pure computations on values the caller owns, except for the existence checks
// of chosen image and music files.

#include <optional>
#include <vector>

#include "errors/app_error.h"
#include "video/edits.h"

namespace kovane::video {

// The trim as it will be applied: an absent start is the recording's beginning, an absent end
// its end.
struct ResolvedTrim {
  std::optional<double> start;
  std::optional<double> end;
  bool operator==(const ResolvedTrim&) const = default;
};

// `duration` is the recording's length, 0 or less when the library holds none.
AppResult<ResolvedTrim> resolve_trim(double duration, std::optional<double> start, std::optional<double> end);

AppResult<VideoEdits> validate_edits(VideoEdits edits, double trim_start, double trim_end);

// Removes the titles that do not overlap the window; titles are not clipped.
void drop_titles_outside_trim(std::vector<TitleOverlay>& titles, double trim_start, double trim_end);
AppResult<std::vector<ZoomSegment>> validate_zooms(std::vector<ZoomSegment> zooms, double trim_start, double trim_end);
AppResult<std::vector<SpeedRegion>> validate_speed_regions(std::vector<SpeedRegion> regions, double trim_start,
                                                           double trim_end);
AppResult<std::vector<VideoRegion>> validate_regions(std::vector<VideoRegion> regions, double trim_start,
                                                     double trim_end);

// Where an export's window ends when the trim leaves the end open.
enum class OpenEnd {
  AtLeastHalfSecondAfterStart,  // exports: max(length, start + 0.5)
  AtLeastHalfSecond,            // single frames: max(length, 0.5)
};

// An export's trim resolved and its document checked over the resulting window.
struct CheckedEdits {
  ResolvedTrim trim;
  double window_start = 0;
  double window_end = 0;
  VideoEdits edits;
};

AppResult<CheckedEdits> check_export_edits(VideoEdits edits, double duration, std::optional<double> trim_start,
                                           std::optional<double> trim_end, OpenEnd open_end);

}  // namespace kovane::video
