/*
 * Lays clips onto the tracks of a composition in whole ticks and retimes them there. insertTracks
 * drives the work: it picks the streams, appends the kept ranges to screen, sound and camera
 * tracks, stretches the speed regions, builds the matching time map and applies the overall speed
 * last. A track is a gapless run of segments in output order, and insert only appends, so clips
 * sharing tracks must be laid in order of their offsets. Retiming changes a segment's output
 * length and leaves its source length, and readers take the speed from that ratio.
 */
#include "render/Timeline.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

// a * b / c rounded half away from zero, without overflowing on long recordings.
std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  // The product is formed in 128 bits, so it cannot overflow. 5 * 1 / 2 leaves quotient 2 and
  // remainder 1; twice the remainder reaches the divisor, so the result is 3, and -5 gives -3. A
  // zero divisor gives 0.
  if (c == 0) return 0;
  const __int128 n = static_cast<__int128>(a) * b;
  __int128 q = n / c;
  const __int128 r = n % c;
  const __int128 twice = (r < 0 ? -r : r) * 2;
  const __int128 denominator = c < 0 ? -c : c;
  if (twice >= denominator) q += ((n < 0) != (c < 0)) ? -1 : 1;
  return static_cast<std::int64_t>(q);
}

struct TickRange {
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int64_t end() const { return start + length; }
};

// Ranges that do not meet give a length of 0, which callers test for.
TickRange intersect(TickRange a, TickRange b) {
  const std::int64_t lo = std::max(a.start, b.start);
  const std::int64_t hi = std::min(a.end(), b.end());
  return hi > lo ? TickRange{lo, hi - lo} : TickRange{lo, 0};
}

}  // namespace

// Appends at the given time, filling a gap before it with an empty segment. A time before the
// track's end is moved up to the end, so segments do not overlap.
void Track::insert(SourceStream source, std::int64_t sourceStart, std::int64_t length, std::int64_t at) {
  if (length <= 0) return;
  padTo(at);
  segments_.push_back({source, sourceStart, length, std::max(at, end()), length});
}

// Adds an empty segment, one without a source, up to the given time. A track that already reaches
// it is left alone.
void Track::padTo(std::int64_t time) {
  const std::int64_t e = end();
  if (e < time) segments_.push_back({std::nullopt, 0, 0, e, time - e});
}

// Cuts the segment that spans the tick in two, sharing out its source in proportion. A tick on a
// bound or outside the track changes nothing.
void Track::splitAt(std::int64_t tick) {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    Segment& s = segments_[i];
    if (!(s.outStart < tick && tick < s.outEnd())) continue;
    Segment tail = s;
    const std::int64_t head = tick - s.outStart;
    // Splitting 100 output ticks over 200 source ticks at 30 gives the head 60 source ticks. The
    // tail gets the remaining 140 by subtraction, so rounding loses nothing.
    const std::int64_t sourceHead = s.source ? mulDivRound(head, s.sourceLength, s.outLength) : 0;
    s.outLength = head;
    s.sourceLength = sourceHead;
    tail.outStart = tick;
    tail.outLength -= head;
    tail.sourceStart += sourceHead;
    tail.sourceLength -= sourceHead;
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
    // Stops here: the insertion may have moved the segments, which invalidates s, and no other
    // segment can span the same tick.
    return;
  }
}

// Stretches or squeezes one span of the track to newLength and moves what follows by the
// difference. The source lengths stay, which is what changes the playing speed.
void Track::scale(std::int64_t start, std::int64_t length, std::int64_t newLength) {
  if (length <= 0 || newLength < 0) return;
  // Splitting at both ends first puts a segment wholly before, inside or after the span, so the
  // loop needs no partial case.
  splitAt(start);
  splitAt(start + length);
  const std::int64_t shift = newLength - length;
  for (Segment& s : segments_) {
    if (s.outStart >= start + length) {
      s.outStart += shift;
    } else if (s.outStart >= start) {
      // Start and end go through the same rounding, so neighbours still meet. Three one-tick
      // segments squeezed into 2 ticks get bounds 0, 1, 1 and 2, and the middle one ends up empty.
      const std::int64_t from = start + mulDivRound(s.outStart - start, newLength, length);
      const std::int64_t to = start + mulDivRound(s.outEnd() - start, newLength, length);
      s.outStart = from;
      s.outLength = to - from;
    }
  }
  // Segments squeezed to nothing are removed, which also covers a newLength of 0.
  std::erase_if(segments_, [](const Segment& s) { return s.outLength <= 0; });
}

// Finds the last segment that starts at or before the tick by binary search, which relies on
// output order. The result is null before the first segment or past the end, while a gap returns a
// segment without a source. The pointer holds until the track is changed.
const Segment* Track::segmentAt(std::int64_t tick) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                             [](std::int64_t t, const Segment& s) { return t < s.outStart; });
  if (it == segments_.begin()) return nullptr;
  --it;
  return tick < it->outEnd() ? &*it : nullptr;
}

// The longest track decides; without tracks the duration is 0.
std::int64_t Composition::duration() const {
  std::int64_t d = 0;
  for (const auto& track : tracks) d = std::max(d, track.end());
  return d;
}

const StreamInfo& Composition::stream(const SourceStream& s, Track::Kind kind) const {
  const auto& info = files.at(static_cast<std::size_t>(s.file)).info;
  return (kind == Track::Kind::video ? info.video : info.audio).at(static_cast<std::size_t>(s.stream));
}

std::vector<int> Slots::allTracks() const {
  std::vector<int> out;
  if (screen) out.push_back(*screen);
  if (camera) out.push_back(*camera);
  out.insert(out.end(), audio.begin(), audio.end());
  return out;
}

// Lists the output times at which recorded pictures appear, from segments played at their own
// speed or slower. Sped-up segments add no times.
NativeResult<std::vector<double>> shownPictureTimes(const Track& track, const SourcePictureTimes& pictureTimes) {
  // A picture this close before a segment's start counts as at it (times pass through sums).
  constexpr double kSlackTicks = 1e-6;
  const auto shownAsRecorded = [](const Segment& s) {
    return s.source && s.sourceLength > 0 && s.outLength >= s.sourceLength;
  };
  // Each source is read once, over the span its segments take of it.
  std::map<std::pair<int, int>, TickRange> spans;
  // Widens one range per source stream to cover its segments. Segments at 0 to 100 and 500 to 600
  // are read as one span, 0 to 600, and the part between is sorted out below.
  for (const Segment& segment : track.segments()) {
    if (!shownAsRecorded(segment)) continue;
    const TickRange range{segment.sourceStart, segment.sourceLength};
    auto [span, added] = spans.try_emplace({segment.source->file, segment.source->stream}, range);
    if (!added) {
      const std::int64_t start = std::min(span->second.start, range.start);
      span->second = {start, std::max(span->second.end(), range.end()) - start};
    }
  }
  std::map<std::pair<int, int>, std::vector<double>> read;
  for (const auto& [key, span] : spans) {
    auto times =
        pictureTimes(SourceStream{key.first, key.second}, ticksToSeconds(span.start), ticksToSeconds(span.end()));
    if (!times) return std::unexpected(times.error());
    read.emplace(key, std::move(*times));
  }
  std::vector<double> shown;
  for (const Segment& segment : track.segments()) {
    if (!shownAsRecorded(segment)) continue;
    const auto start = static_cast<double>(segment.sourceStart);
    const auto end = start + static_cast<double>(segment.sourceLength);
    const double stretch = static_cast<double>(segment.outLength) / static_cast<double>(segment.sourceLength);
    const auto& times = read.at({segment.source->file, segment.source->stream});
    // The search needs the picture times in ascending order. The same slack is taken off the end,
    // so a picture on the bound between two segments counts for the later one.
    auto it = std::lower_bound(times.begin(), times.end(), (start - kSlackTicks) / kTicksPerSecond);
    for (; it != times.end() && *it * kTicksPerSecond < end - kSlackTicks; ++it) {
      // In ticks: a segment taking 600 to 1200 of the source over 1200 output ticks has a stretch
      // of 2. A picture at 750 is 150 in and shows 300 after the segment's start. The lower limit
      // of 0 absorbs the slack.
      const double into = std::max(0.0, *it * kTicksPerSecond - start) * stretch;
      shown.push_back((static_cast<double>(segment.outStart) + into) / kTicksPerSecond);
    }
  }
  // Segments lie in output order; a picture shown at a segment's start can meet the last one before.
  std::sort(shown.begin(), shown.end());
  // The sort has to come first, as unique drops only equal neighbours.
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  return shown;
}

// Lays one video stream's kept ranges from offset on. With holdTail the ranges are clipped to the
// time the stream really covers, and its last frame is held if it ends early.
void insertSideTrack(Composition& composition, int trackIndex, SourceStream source, bool holdTail, const Slots& slots,
                     std::int64_t offset, const std::vector<KeptRange>& kept) {
  Track& track = composition.tracks.at(static_cast<std::size_t>(trackIndex));
  const StreamInfo& info = composition.stream(source, Track::Kind::video);
  std::optional<TickRange> sourceRange;
  if (holdTail) sourceRange = TickRange{toTicks(info.start), toTicks(info.duration)};
  if (slots.shared) track.padTo(offset);

  std::int64_t cursor = offset;
  for (const auto& [s, e] : kept) {
    const TickRange r{toTicks(s), toTicks(e) - toTicks(s)};
    const TickRange clipped = sourceRange ? intersect(r, *sourceRange) : r;
    // A kept range of 0 to 600 on a stream that begins at 60 is laid from 60 on, and insert fills
    // the first 60 ticks with a gap.
    if (clipped.length > 0) track.insert(source, clipped.start, clipped.length, cursor + (clipped.start - r.start));
    // Moves on by the unclipped length, so time the stream does not cover still passes and later
    // ranges stay in step with the other tracks.
    cursor += r.length;
  }

  // Holds the picture by laying the stream's last frame and stretching it. If the track ends at
  // 1140 of 1200 and a frame is 20 ticks, those 20 are laid at 1140 and scaled to 60.
  if (holdTail && sourceRange->length > 0 && track.end() < cursor) {
    const std::int64_t holdStart = track.end() > offset ? track.end() : offset;
    const std::int64_t minFrame = toTicks(info.minFrameDuration);
    const std::int64_t frame = minFrame > 0 ? std::min(minFrame, sourceRange->length) : kTicksPerSecond / 30;  // 1/30 s
    track.insert(source, sourceRange->end() - frame, frame, holdStart);
    track.scale(holdStart, frame, cursor - holdStart);
  }
}

// Lays one clip and returns where it landed. The request's edits must be set. With shared slots,
// clips reuse the tracks of earlier ones; otherwise the clip gets new tracks and overwrites the
// slots.
NativeResult<PlacedClip> insertTracks(Composition& composition, Slots& slots, const ClipRequest& request,
                                      const OpenFile& open) {
  const VideoEditsParams& edits = *request.edits;
  const std::int64_t offset = request.offset;

  // 1. Camera source selection: a pair is used only with camera edits, and only for video.
  std::optional<ExportCameraEdits> cameraEdits;
  if (request.cameraTrack && request.includeVideo && edits.camera) cameraEdits = edits.camera;

  // 2. Kept ranges on the grid.
  std::vector<KeptRange> kept;
  for (auto range : keptRanges(edits.cuts, request.rangeStart, request.rangeEnd)) {
    // A range that collapses when its ends are snapped is dropped here.
    range = {onGrid(range.start), onGrid(range.end)};
    if (range.end > range.start) kept.push_back(range);
  }
  if (kept.empty()) return fail(ErrorCode::exportFailed, "Nothing is left to export after the cuts");

  // 3. Source streams.
  int screenFile = request.recording;
  // With camera edits the picture comes from the pair's screen file, while sound is still taken
  // from the recording.
  if (cameraEdits && request.includeVideo) {
    auto opened = open(composition, request.cameraTrack->screenPath);
    if (!opened) return std::unexpected(opened.error());
    screenFile = *opened;
  }
  std::vector<SourceStream> videoSources;
  if (request.includeVideo) {
    const auto count = composition.files.at(static_cast<std::size_t>(screenFile)).info.video.size();
    // Camera edits and shared slots each work with a single screen track, so further video streams
    // are left out.
    const std::size_t keep = (cameraEdits || slots.shared) ? std::min<std::size_t>(count, 1) : count;
    for (std::size_t i = 0; i < keep; ++i) videoSources.push_back({screenFile, static_cast<int>(i)});
  }
  std::vector<SourceStream> soundSources;
  if (request.includeAudio) {
    const auto count = composition.files.at(static_cast<std::size_t>(request.recording)).info.audio.size();
    for (std::size_t i = 0; i < count; ++i) soundSources.push_back({request.recording, static_cast<int>(i)});
  }

  // 4. Screen tracks.
  std::vector<int> clipScreens;
  for (const auto& source : videoSources) {
    int track = 0;
    if (slots.shared && slots.screen) {
      track = *slots.screen;
    } else {
      track = static_cast<int>(composition.tracks.size());
      composition.tracks.emplace_back(Track::Kind::video);
    }
    if (slots.shared) slots.screen = track;
    insertSideTrack(composition, track, source, cameraEdits.has_value(), slots, offset, kept);
    clipScreens.push_back(track);
  }

  // 5. Sound tracks, range by range.
  std::vector<int> clipAudio;
  for (std::size_t i = 0; i < soundSources.size(); ++i) {
    int track = 0;
    if (slots.shared && i < slots.audio.size()) {
      track = slots.audio[i];
    } else {
      track = static_cast<int>(composition.tracks.size());
      composition.tracks.emplace_back(Track::Kind::audio);
      if (slots.shared) slots.audio.push_back(track);
    }
    // Looked up by index after the track list may have grown, since growth invalidates earlier
    // references.
    Track& t = composition.tracks[static_cast<std::size_t>(track)];
    if (slots.shared) t.padTo(offset);
    std::int64_t cursor = offset;
    for (const auto& [s, e] : kept) {
      const std::int64_t length = toTicks(e) - toTicks(s);
      if (length > 0) t.insert(soundSources[i], toTicks(s), length, cursor);
      // The cursor steps through the same tick lengths as the video tracks, which keeps sound and
      // picture aligned.
      cursor += length;
    }
    clipAudio.push_back(track);
  }

  // 6. Slots of a single export.
  if (!slots.shared) {
    slots.screen = clipScreens.empty() ? std::nullopt : std::optional<int>(clipScreens.front());
    slots.audio = clipAudio;
  }

  // 7. Camera track.
  std::vector<int> clipCamera;
  if (cameraEdits) {
    auto opened = open(composition, request.cameraTrack->cameraPath);
    if (!opened) return std::unexpected(opened.error());
    const auto& cameraInfo = composition.files.at(static_cast<std::size_t>(*opened)).info;
    // A camera clip needs a picture on both sides, so an empty camera file or a missing screen
    // track ends the export with an error.
    if (cameraInfo.video.empty() || clipScreens.empty()) {
      return fail(ErrorCode::exportFailed, "The camera track of this recording couldn't be read");
    }
    int track = 0;
    if (slots.shared && slots.camera) {
      track = *slots.camera;
    } else {
      track = static_cast<int>(composition.tracks.size());
      composition.tracks.emplace_back(Track::Kind::video);
    }
    slots.camera = track;
    insertSideTrack(composition, track, {*opened, 0}, true, slots, offset, kept);
    clipCamera.push_back(track);
  }

  // 8. Every shared track reaches the clip's end.
  std::int64_t keptDuration = 0;
  for (const auto& [s, e] : kept) keptDuration += toTicks(e) - toTicks(s);
  if (slots.shared) {
    // Done before retiming, so the added gaps are scaled with the rest and shared tracks stay
    // equally long for the next clip.
    for (int track : slots.allTracks())
      composition.tracks[static_cast<std::size_t>(track)].padTo(offset + keptDuration);
  }

  // 9. The tracks the speed changes act on.
  std::vector<int> retimed;
  if (slots.shared) {
    retimed = slots.allTracks();
  } else {
    retimed = clipScreens;
    retimed.insert(retimed.end(), clipCamera.begin(), clipCamera.end());
    retimed.insert(retimed.end(), clipAudio.begin(), clipAudio.end());
  }

  // 10. Speed regions, latest first.
  std::vector<ExportSpeedRegion> regions;
  // Regions are snapped like the kept ranges, and the same snapped list feeds both the track
  // scaling and the time map.
  for (const auto& region : edits.speedRegions)
    regions.push_back({onGrid(region.start), onGrid(region.end), region.speed});
  std::int64_t total = keptDuration;
  for (const auto& step : speedScaleSteps(kept, regions)) {
    const std::int64_t length = toTicks(step.length);
    // One second at speed 7 becomes 86 ticks instead of 600, the same length TimeMap derives. The
    // total follows the change.
    const std::int64_t newLength = toTicks(step.length / step.speed);
    for (int track : retimed) {
      composition.tracks[static_cast<std::size_t>(track)].scale(offset + toTicks(step.start), length, newLength);
    }
    total = total - length + newLength;
  }

  // 11. Time map and overall speed.
  PlacedClip placed;
  // The map takes the overall speed itself, whereas the tracks receive it below in a separate
  // scaling.
  placed.map = TimeMap(kept, regions, edits.speed);
  const double speed = edits.speed > 0 ? edits.speed : 1;
  placed.changesSpeed = std::abs(speed - 1) > 0.000001 || !edits.speedRegions.empty();
  // A clip that lays no track (sound only, from a recording without sound) still lasts its length.
  const std::int64_t base = slots.shared || composition.tracks.empty() ? total : composition.duration();
  placed.duration = base;
  if (std::abs(speed - 1) > 0.000001) {
    // The clip is scaled as one span from its offset, after the regions. 900 ticks at speed 1.5
    // become 600.
    const auto newDuration = static_cast<std::int64_t>(roundHalfAway(static_cast<double>(base) * (1.0 / speed)));
    for (int track : retimed) composition.tracks[static_cast<std::size_t>(track)].scale(offset, base, newDuration);
    placed.duration = newDuration;
  }

  // 12. Clip geometry of the first laid video stream.
  if (!videoSources.empty()) {
    // Size and frame rate come from the screen stream; a clip without video keeps the defaults.
    const auto& info = composition.stream(videoSources.front(), Track::Kind::video);
    placed.naturalWidth = info.width;
    placed.naturalHeight = info.height;
    placed.fps = info.fps;
  }

  // 13. Result.
  placed.start = offset;
  if (!clipScreens.empty()) placed.screen = clipScreens.front();
  if (!clipCamera.empty()) placed.camera = clipCamera.front();
  placed.audio = clipAudio;
  placed.cameraEdits = cameraEdits;
  return placed;
}

}  // namespace kovane::native::render
