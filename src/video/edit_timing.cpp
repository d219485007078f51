/*
 * Works out how the source plays once cuts and speed changes are applied. kept_ranges turns the
 * cuts into the stretches that remain, output_time_map splits those at the borders of speed
 * regions while a running clock gives each piece its output time, and map_captions_to_output
 * carries captions through the pieces. exported_duration starts from the same stretches but
 * corrects their total length without building a map. The two checks stand apart from this: one
 * looks at files on disk, the other at the settings.
 */
#include "video/edit_timing.h"

#include <algorithm>

#include "core/core.h"
#include "core/unicode_text.h"
#include "filesystem/regular_file.h"
#include "settings/settings_store.h"
#include "video/trim_window.h"

namespace kovane::video {
namespace {

// Stretches no longer than this many seconds get no piece, so rounding at a border doesn't leave
// slivers in the map.
constexpr double kTiny = 1e-9;

}  // namespace

// The cursor marks how far the window has been dealt with. In a window of 0–10, cuts of 2–4, 3–5
// and 8–12 move it to 4, 5 and 12, which leaves 0–2 and 5–8.
std::vector<TimeRange> kept_ranges(const std::vector<TimeRange>& cuts, double trim_start, double trim_end) {
  auto sorted = cuts;
  window::sort_by_start(sorted);
  std::vector<TimeRange> kept;
  double cursor = trim_start;
  for (const auto& cut : sorted) {
    // Skips cuts that end at or before the cursor and those that start at or after the window's
    // end.
    if (!(cursor < cut.end) || !(cut.start < trim_end)) continue;
    if (cut.start > cursor) kept.push_back({cursor, std::min(cut.start, trim_end)});
    cursor = std::max(cursor, cut.end);
  }
  if (trim_end > cursor) kept.push_back({cursor, trim_end});
  return kept;
}

// With no cuts, a window of 0–10 and a region of 2–6 at 2×, the pieces start at output 0, 2 and 4,
// and the output ends at 8.
std::vector<TimeMapPiece> output_time_map(const std::vector<TimeRange>& cuts,
                                          const std::vector<SpeedRegion>& speed_regions, double trim_start,
                                          double trim_end, double speed) {
  auto kept = kept_ranges(cuts, trim_start, trim_end);
  std::erase_if(kept, [](const TimeRange& r) { return !(r.end - r.start > 0.0005); });
  std::vector<SpeedRegion> regions;
  for (const auto& region : speed_regions) {
    // A speed of 0 would later be divided by, so such regions are ignored here.
    if (region.end > region.start && region.speed > 0) regions.push_back(region);
  }
  window::sort_by_start(regions);
  const double overall = speed > 0 ? speed : 1;
  std::vector<TimeMapPiece> map;
  double clock = 0;
  const auto add = [&](double from, double to, double rate) {
    map.push_back({from, to, clock, rate});
    // The clock is shared by all ranges, so a piece after a cut follows directly on the one before
    // it.
    clock += (to - from) / rate;
  };
  for (const auto& range : kept) {
    double cursor = range.start;
    // Starts from the first region for each range, because one region can reach across a cut into
    // the next range.
    for (const auto& region : regions) {
      if (!(cursor < region.end) || !(region.start < range.end)) continue;
      if (region.start - cursor > kTiny) add(cursor, region.start, overall);
      // Where regions overlap, the one that starts first keeps the shared time, since the cursor
      // has already passed it.
      const double lo = std::max(cursor, region.start);
      const double hi = std::min(region.end, range.end);
      cursor = hi;
      // The two speeds multiply: a 2× region in a video played at 1.5× runs at 3×.
      if (hi - lo > kTiny) add(lo, hi, region.speed * overall);
    }
    if (range.end - cursor > kTiny) add(cursor, range.end, overall);
  }
  return map;
}

std::vector<CaptionSegment> map_captions_to_output(const std::vector<CaptionSegment>& segments,
                                                   const std::vector<TimeMapPiece>& map, double offset) {
  std::vector<CaptionSegment> cues;
  for (const auto& segment : segments) {
    auto text = text::trim_white_space(std::string_view(segment.text));
    if (text.empty()) continue;
    std::optional<double> start;
    double end = 0;
    // The first piece a segment touches sets its start and each later one moves its end, so a
    // caption across a cut stays one cue. This needs the map in output order. With the pieces 0–2
    // at 1× and 2–6 at 2×, a caption of 1–4 becomes 1–3.
    for (const auto& piece : map) {
      const double lo = std::max(segment.start, piece.source_start);
      const double hi = std::min(segment.end, piece.source_end);
      if (!(lo < hi)) continue;
      if (!start) start = piece.output_start + (lo - piece.source_start) / piece.rate;
      end = piece.output_start + (hi - piece.source_start) / piece.rate;
    }
    if (start && end > *start) cues.push_back({*start + offset, end + offset, std::move(text)});
  }
  return cues;
}

double exported_duration(const VideoEdits& edits, double trim_start, double trim_end) {
  double total = 0;
  for (const auto& range : kept_ranges(edits.cuts, trim_start, trim_end)) {
    double length = range.end - range.start;
    for (const auto& region : edits.speed_regions) {
      const double o = std::max(0.0, std::min(region.end, range.end) - std::max(region.start, range.start));
      // Replaces the overlapped time with its played time: 4 seconds at 2× add 2 - 4, so a
      // 10-second range becomes 8. Overlapping regions would each be applied, so this relies on
      // them being separate, as validate_speed_regions requires.
      if (o > 0 && region.speed > 0) length += o / region.speed - o;
    }
    total += length;
  }
  total /= edits.speed > 0 ? edits.speed : 1;
  return total < 0 ? 0 : total;
}

AppResult<std::optional<database::CameraTrack>> check_camera_move(bool has_camera_edits,
                                                                  const std::optional<database::CameraTrack>& track) {
  // Comes first so that a document without camera edits passes even if the track is absent or its
  // files are gone.
  if (!has_camera_edits) return std::nullopt;
  if (!track) {
    return std::unexpected(
        AppError::invalid_request("This recording's camera isn't a separate track, so it can't be moved."));
  }
  if (!filesystem::is_regular_file(track->screen_path) || !filesystem::is_regular_file(track->camera_path)) {
    return std::unexpected(AppError::make(AppErrorCode::NotFound,
                                          "This recording's camera track files are missing, so the camera can't be "
                                          "moved. Reset the camera to export the recording as captured."));
  }
  return clone_camera_track(*track);
}

// Captions are tested before the blur, so their message is the one returned when both settings are
// off. A document that uses neither never reads the settings.
AppStatus check_ondevice_features(const Core& core, const VideoEdits& edits, bool srt, bool vtt) {
  if (srt || vtt || edits.captions) {
    if (!settings::settings_snapshot(core).on_device.captions) {
      return std::unexpected(AppError::make(AppErrorCode::InvalidState,
                                            "Captions are off. Turn on Captions in Settings \u203a Privacy \u203a "
                                            "On-device features \u2014 they run on this computer only."));
    }
  }
  if (edits.camera && edits.camera->background_blur) {
    if (!settings::settings_snapshot(core).on_device.background_blur) {
      return std::unexpected(AppError::make(AppErrorCode::InvalidState,
                                            "Background blur is off. Turn it on in Settings \u203a Privacy \u203a "
                                            "On-device features \u2014 it runs on this computer only."));
    }
  }
  return {};
}

database::CameraTrack clone_camera_track(const database::CameraTrack& track) {
  return track;
}

}  // namespace kovane::video
