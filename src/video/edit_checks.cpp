/*
 * Turns a requested trim into a time window and brings an edit document into line with it.
 * check_export_edits resolves the trim, derives the window's start and end, and hands both to
 * validate_edits, which passes each member through its own check and stores the result back. List
 * entries are judged with the times they came with and clipped or dropped afterwards, so a
 * malformed entry outside the window still causes a refusal. Cuts are settled before the audio
 * fades, which need to know whether any cut remains. Nothing is remembered between calls.
 */
#include "video/edit_checks.h"

#include <cmath>

#include "core/unicode_text.h"
#include "video/member_checks.h"
#include "video/trim_window.h"

namespace kovane::video {
namespace {

using window::finite;
using window::within;

// The unexpected value converts to AppStatus and to AppResult of any type, so one helper serves
// every check here.
std::unexpected<AppError> refuse(const char* message) {
  return std::unexpected(AppError::invalid_request(message));
}

constexpr double kFarEdge = 1.000001;

// Each value within the picture, allowing the small tolerance on both edges.
bool inside_picture(std::initializer_list<double> values) {
  for (double v : values) {
    // Written as a negated range test so that NaN, for which both comparisons are false, counts as
    // outside.
    if (!(v >= -1e-6 && v <= kFarEdge)) return false;
  }
  return true;
}

// Takes the optional itself, not the rectangle, because a crop that removes nothing is cleared
// here.
AppStatus check_crop(std::optional<CropRect>& crop) {
  if (!crop) return {};
  const auto& c = *crop;
  // The finite tests are needed because NaN makes each of the later comparisons false and would
  // get through. The left and top edges have no tolerance here, while the right and bottom use
  // kFarEdge.
  if (!finite(c.x) || !finite(c.y) || !finite(c.width) || !finite(c.height) || c.x < 0 || c.y < 0 || c.width < 0.1 ||
      c.height < 0.1 || c.x + c.width > kFarEdge || c.y + c.height > kFarEdge) {
    return refuse("The crop must stay inside the video and keep at least 10% of each side.");
  }
  // A crop that covers the frame to within a millionth, such as 0, 0, 0.9999995, 1, becomes no
  // crop at all. The reference c refers to the cleared value afterwards, so it must not be used
  // below this line.
  if (c.x <= 1e-6 && c.y <= 1e-6 && c.width >= 0.999999 && c.height >= 0.999999) crop.reset();
  return {};
}

// Clips, sorts and merges the cuts, then makes sure enough video is left. The merged list is
// sorted and has no overlaps, which the sum of removed time relies on.
AppResult<std::vector<TimeRange>> check_cuts(std::vector<TimeRange> cuts, double trim_start, double trim_end) {
  std::vector<TimeRange> kept;
  for (auto cut : cuts) {
    if (!finite(cut.start) || !finite(cut.end) || !(cut.start < cut.end)) {
      return refuse("A deleted segment has an invalid range.");
    }
    window::clip(cut, trim_start, trim_end);
    // Runs after clipping, so it drops both cuts of a hundredth of a second or less and those that
    // clipping has left with no length.
    if (cut.end - cut.start > 0.01) kept.push_back(cut);
  }
  window::sort_by_start(kept);
  std::vector<TimeRange> merged;
  for (const auto& cut : kept) {
    // Cuts that overlap or touch within a millionth of a second become one: 2–5, 4–7 and 7–9 end
    // as 2–9. This only works on sorted input, since each cut is compared with the last merged one
    // alone.
    if (!merged.empty() && !(cut.start > merged.back().end + 1e-6)) {
      // Taking the larger end keeps a cut that lies inside the previous one from shortening it:
      // 2–8 followed by 3–4 stays 2–8.
      merged.back().end = std::max(merged.back().end, cut.end);
    } else {
      merged.push_back(cut);
    }
  }
  double removed = 0;
  for (const auto& cut : merged) removed += cut.end - cut.start;
  // In a window of 0–10, a cut of 0–9.6 leaves 0.4 seconds and is refused. With no cuts at all,
  // this still refuses a window shorter than half a second.
  if ((trim_end - trim_start) - removed < 0.5) {
    return refuse("Deleting these segments would leave less than half a second of video.");
  }
  return merged;
}

AppStatus check_titles(std::vector<TitleOverlay>& titles, double trim_start, double trim_end) {
  // Counted before titles outside the window are dropped, so those use up the limit too.
  if (titles.size() > 20) return refuse("A video can have up to 20 titles.");
  for (auto& title : titles) {
    // The trimmed text is stored back, so the length limit applies to what is kept and a title of
    // spaces alone counts as empty.
    title.text = text::trim_white_space(std::string_view(title.text));
    const auto length = text::char_count(title.text);
    if (length < 1 || length > 120) return refuse("Each title needs 1\u2013120 characters of text.");
    if (!finite(title.start) || !finite(title.end) || title.end - title.start < 0.2) {
      return refuse("Each title must be on screen for at least 0.2 seconds.");
    }
  }
  drop_titles_outside_trim(titles, trim_start, trim_end);
  return {};
}

// Checks one mark and tidies its text in place. The finite tests come first because the size and
// edge comparisons below can't be relied on to catch NaN.
AppStatus check_region(VideoRegion& region) {
  const auto& r = region.rect;
  if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height) || !finite(region.start) ||
      !finite(region.end)) {
    return refuse("A mark on the video has an invalid position.");
  }
  // The limit sits just under 0.2 because a mark from 1.0 to 1.2 comes out slightly shorter than
  // 0.2 in doubles.
  if (region.end - region.start < 0.199999999) return refuse("Each mark on the video must last at least 0.2 seconds.");
  if (region.kind == ExportRegionKind::Arrow) {
    // An arrow's width and height may be negative, so both its start and its end point are tested:
    // x 0.8 with width -0.3 ends at 0.5 and is fine.
    if (!inside_picture({r.x, r.y, r.x + r.width, r.y + r.height}))
      return refuse("An arrow must stay inside the video.");
    // Length is measured along the diagonal in fractions of the frame: 0.003 by 0.004 gives 0.005
    // and is refused.
    if (std::sqrt(r.width * r.width + r.height * r.height) < 0.01) return refuse("An arrow needs some length.");
  } else {
    // Also rules out negative sizes, which are accepted for arrows only.
    if (r.width < 0.005 || r.height < 0.005) return refuse("A box on the video is too small to see.");
    if (!inside_picture({r.x, r.y, r.x + r.width, r.y + r.height})) {
      return refuse("A box on the video must stay inside it.");
    }
  }
  // Only Blur and Pixelate can go without a colour. If one is given, its form is checked for every
  // kind, those two included.
  if (!region.color) {
    if (region.kind != ExportRegionKind::Blur && region.kind != ExportRegionKind::Pixelate) {
      return refuse("A box, arrow, highlight, label or solid redaction needs a colour.");
    }
  } else if (!is_hex_colour(*region.color)) {
    return refuse("Colours must be written as #rrggbb.");
  }
  if (region.kind == ExportRegionKind::Text) {
    // Absent text becomes an empty string and fails the length test below. The temporary from
    // value_or lives until the end of this statement, so the view stays valid while it is trimmed.
    region.text = text::trim_white_space(std::string_view(region.text.value_or("")));
    const auto length = text::char_count(*region.text);
    if (length < 1 || length > 120) return refuse("Each label needs 1\u2013120 characters of text.");
  } else {
    // Text on any other kind is removed without an error.
    region.text.reset();
  }
  return {};
}

}  // namespace

// Judges start and end separately, then the length between them, and finally leaves out ends that
// would trim nothing. When duration is 0 or less, the comparisons with it are skipped.
AppResult<ResolvedTrim> resolve_trim(double duration, std::optional<double> start, std::optional<double> end) {
  if (start && (!finite(*start) || *start < 0 || (duration > 0 && !(*start < duration)))) {
    return refuse("The trim start is outside the recording.");
  }
  // The end may run 0.05 seconds past the recording, so 60.03 is accepted for a length of 60.
  if (end && (!finite(*end) || !(*end > 0) || (duration > 0 && *end > duration + 0.05))) {
    return refuse("The trim end is outside the recording.");
  }
  const double kept = end.value_or(duration) - start.value_or(0);
  if (kept < 0.5) return refuse("The trimmed clip must be at least half a second long.");
  ResolvedTrim trim;
  if (start && *start > 0.001) trim.start = start;
  // For a length of 60, an end of 59.5 is kept, while 59.995 and 60.03 both count as the
  // recording's end and are left absent.
  if (end && (duration <= 0 || *end < duration - 0.01)) trim.end = end;
  return trim;
}

void drop_titles_outside_trim(std::vector<TitleOverlay>& titles, double trim_start, double trim_end) {
  std::erase_if(titles, [&](const TitleOverlay& t) { return !window::overlaps(t.start, t.end, trim_start, trim_end); });
}

// Checks every zoom as given, sorts them to find overlaps, and only then applies the window.
AppResult<std::vector<ZoomSegment>> validate_zooms(std::vector<ZoomSegment> zooms, double trim_start, double trim_end) {
  if (zooms.size() > 50) return refuse("A video can have up to 50 zooms.");
  for (const auto& zoom : zooms) {
    const auto& r = zoom.rect;
    if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height) || !finite(zoom.start) ||
        !finite(zoom.end)) {
      return refuse("A zoom has an invalid position.");
    }
    // The sizes are fractions of the frame, so equal fractions keep its shape: 0.5 by 0.5 of
    // 1920×1080 is 960×540. This is also why the next test looks at the width alone.
    if (std::abs(r.width - r.height) > 1e-6) {
      return refuse("A zoom must keep the video's shape, so its width and height must match.");
    }
    if (r.width < 0.2 || r.width > 1) return refuse("A zoom must keep between 20% and 100% of the frame.");
    if (r.x + r.width > kFarEdge || r.y + r.height > kFarEdge || r.x < -1e-6 || r.y < -1e-6) {
      return refuse("A zoom must stay inside the video.");
    }
    if (zoom.end - zoom.start < 0.4) return refuse("Each zoom must last at least 0.4 seconds.");
  }
  window::sort_by_start(zooms);
  for (std::size_t i = 1; i < zooms.size(); ++i) {
    // Sorting by start makes it enough to compare neighbours. Zooms of 0–2 and 2–4 pass, and 0–2
    // with 1.9–4 doesn't.
    if (zooms[i].start < zooms[i - 1].end - 1e-6) return refuse("Zooms can't overlap.");
  }
  window::keep_clipped(zooms, trim_start, trim_end);
  // A zoom cut short by the window is dropped, not refused: 1–3 with a trim start of 2.8 has only
  // 0.2 seconds left.
  std::erase_if(zooms, [](const ZoomSegment& z) { return z.end - z.start < 0.4; });
  return zooms;
}

AppResult<std::vector<SpeedRegion>> validate_speed_regions(std::vector<SpeedRegion> regions, double trim_start,
                                                           double trim_end) {
  if (regions.size() > 50) return refuse("A video can have up to 50 speed regions.");
  for (const auto& region : regions) {
    if (!finite(region.start) || !finite(region.end) || !finite(region.speed) ||
        region.end - region.start < 0.199999999) {
      return refuse("Each speed region must last at least 0.2 seconds.");
    }
    if (region.speed < 0.25 || region.speed > 4)
      return refuse("A speed region must be between 0.25\u00d7 and 4\u00d7.");
  }
  window::sort_by_start(regions);
  for (std::size_t i = 1; i < regions.size(); ++i) {
    if (regions[i].start < regions[i - 1].end - 1e-6) return refuse("Speed regions can't overlap.");
  }
  // Regions at normal speed change nothing and go, but only after the overlap check, so they can
  // still clash with another region.
  std::erase_if(regions, [](const SpeedRegion& r) { return std::abs(r.speed - 1) <= 1e-9; });
  window::keep_clipped(regions, trim_start, trim_end);
  std::erase_if(regions, [](const SpeedRegion& r) { return !(r.end - r.start > 1e-6); });
  return regions;
}

// Marks may overlap, so there is no sorting and no comparison between them.
AppResult<std::vector<VideoRegion>> validate_regions(std::vector<VideoRegion> regions, double trim_start,
                                                     double trim_end) {
  if (regions.size() > 50) return refuse("A video can have up to 50 blurs, boxes and labels.");
  for (auto& region : regions) {
    if (auto checked = check_region(region); !checked) return std::unexpected(std::move(checked.error()));
  }
  window::keep_clipped(regions, trim_start, trim_end);
  return regions;
}

// Members are moved out, checked and put back one after another; a refusal part way through
// discards this function's own copy.
AppResult<VideoEdits> validate_edits(VideoEdits edits, double trim_start, double trim_end) {
  if (!within(edits.speed, 0.25, 4)) return refuse("Speed must be between 0.25\u00d7 and 4\u00d7.");
  if (!within(edits.volume, 0, 1)) return refuse("Volume must be between 0% and 100%.");
  if (auto crop = check_crop(edits.crop); !crop) return std::unexpected(std::move(crop.error()));
  auto cuts = check_cuts(std::move(edits.cuts), trim_start, trim_end);
  if (!cuts) return std::unexpected(std::move(cuts.error()));
  edits.cuts = std::move(*cuts);
  if (auto titles = check_titles(edits.titles, trim_start, trim_end); !titles) {
    return std::unexpected(std::move(titles.error()));
  }
  if (edits.frame) {
    auto frame = validate_frame_style(std::move(*edits.frame));
    if (!frame) return std::unexpected(std::move(frame.error()));
    edits.frame = std::move(*frame);
  }
  auto zooms = validate_zooms(std::move(edits.zooms), trim_start, trim_end);
  if (!zooms) return std::unexpected(std::move(zooms.error()));
  edits.zooms = std::move(*zooms);
  auto speed_regions = validate_speed_regions(std::move(edits.speed_regions), trim_start, trim_end);
  if (!speed_regions) return std::unexpected(std::move(speed_regions.error()));
  edits.speed_regions = std::move(*speed_regions);
  auto regions = validate_regions(std::move(edits.regions), trim_start, trim_end);
  if (!regions) return std::unexpected(std::move(regions.error()));
  edits.regions = std::move(*regions);
  if (edits.cursor) {
    auto cursor = validate_cursor_style(*edits.cursor);
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    edits.cursor = *cursor;
  }
  if (edits.camera) {
    auto camera = validate_camera_edits(std::move(*edits.camera), trim_start, trim_end);
    if (!camera) return std::unexpected(std::move(camera.error()));
    edits.camera = std::move(*camera);
  }
  if (edits.fades) {
    // Looks at the cuts as check_cuts left them, so a cut that fell outside the window doesn't
    // count.
    auto fades = validate_audio_fades(*edits.fades, !edits.cuts.empty());
    if (!fades) return std::unexpected(std::move(fades.error()));
    edits.fades = *fades;
  }
  if (edits.music) {
    auto music = validate_music_track(std::move(*edits.music));
    if (!music) return std::unexpected(std::move(music.error()));
    edits.music = std::move(*music);
  }
  if (edits.captions) {
    auto captions = validate_captions(std::move(*edits.captions), trim_start, trim_end);
    if (!captions) return std::unexpected(std::move(captions.error()));
    edits.captions = std::move(*captions);
  }
  return edits;
}

// The trim has to be resolved first, because the window it gives is what every timed member is
// checked against.
AppResult<CheckedEdits> check_export_edits(VideoEdits edits, double duration, std::optional<double> trim_start,
                                           std::optional<double> trim_end, OpenEnd open_end) {
  auto trim = resolve_trim(duration, trim_start, trim_end);
  if (!trim) return std::unexpected(std::move(trim.error()));
  CheckedEdits checked;
  checked.trim = *trim;
  checked.window_start = trim->start.value_or(0);
  if (trim->end) {
    checked.window_end = *trim->end;
  } else {
    // Matters when resolve_trim has dropped an end close to the recording's length. With length
    // 2.47, start 2 and end 2.51, the first option ends the window at 2.5 instead of 2.47.
    const double floor = open_end == OpenEnd::AtLeastHalfSecondAfterStart ? checked.window_start + 0.5 : 0.5;
    checked.window_end = std::isnan(floor) ? duration : std::max(duration, floor);
  }
  auto valid = validate_edits(std::move(edits), checked.window_start, checked.window_end);
  if (!valid) return std::unexpected(std::move(valid.error()));
  checked.edits = std::move(*valid);
  return checked;
}

}  // namespace kovane::video
