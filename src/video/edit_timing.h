#pragma once

// The exported timeline of an edit document (which source times play when, the captions moved
// onto it, its length) and the two checks an export makes outside the document: the separate
// camera track on disk and the on-device features in the settings.

#include <optional>
#include <vector>

#include "database/recording_tracks.h"
#include "errors/app_error.h"
#include "video/edits.h"

namespace kovane {
struct Core;
}

namespace kovane::video {

// A stretch of the source played without a cut or a change of speed: source time t plays at
// output_start + (t - source_start) / rate.
struct TimeMapPiece {
  double source_start = 0;
  double source_end = 0;
  double output_start = 0;
  double rate = 1;  // source seconds per output second
  bool operator==(const TimeMapPiece&) const = default;
};

// The parts of the window the cuts leave, in order, without overlaps.
std::vector<TimeRange> kept_ranges(const std::vector<TimeRange>& cuts, double trim_start, double trim_end);

std::vector<TimeMapPiece> output_time_map(const std::vector<TimeRange>& cuts,
                                          const std::vector<SpeedRegion>& speed_regions, double trim_start,
                                          double trim_end, double speed);

// The segments as cues in output seconds, shifted by `offset` (where the recording starts on the
// output timeline). Blank segments and those wholly cut or trimmed away are dropped.
std::vector<CaptionSegment> map_captions_to_output(const std::vector<CaptionSegment>& segments,
                                                   const std::vector<TimeMapPiece>& map, double offset);

// The output length in seconds, at least 0.
double exported_duration(const VideoEdits& edits, double trim_start, double trim_end);

// None when the document has no camera edits; a copy of the recording's track when it has them and
// both of the track's files are regular files; InvalidRequest or NotFound otherwise.
AppResult<std::optional<database::CameraTrack>> check_camera_move(bool has_camera_edits,
                                                                  const std::optional<database::CameraTrack>& track);

// Captions and subtitle files need the on-device captions setting; a camera background blur the
// on-device background blur. Each step reads its own snapshot of the settings.
AppStatus check_ondevice_features(const Core& core, const VideoEdits& edits, bool srt, bool vtt);

database::CameraTrack clone_camera_track(const database::CameraTrack& track);

}  // namespace kovane::video
