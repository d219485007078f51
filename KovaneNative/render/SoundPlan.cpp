/*
 * Works out how loud each recording track plays over time and which music lies under it, as gain
 * curves and segments rather than processed samples. One path plans a whole composition: the
 * recording's gains come first, then ducking intervals measured from its sound, then the music
 * layer whose envelope uses them. The other path adds a single clip's gains to a plan the caller
 * already holds.
 */
#include "render/SoundPlan.h"

#include <algorithm>
#include <cmath>

#include "bridge/Log.h"
#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

// The constant volume of a track without an envelope.
double constantVolume(double volume) {
  // Tested first because clamp would hand NaN straight back.
  if (std::isnan(volume)) return 1;
  return std::clamp(volume, 0.0, 1.0);
}

}  // namespace

// Three outcomes: an error when the file can't be read or has no sound, an empty optional when no
// segment of it would play, otherwise a finished layer. Callers must tell the empty case from the
// error.
NativeResult<std::optional<MusicLayer>> addBackgroundMusic(const ExportMusic& music,
                                                           const std::vector<DuckInterval>& ducking, double duration,
                                                           const ProbeMusic& probeMusic) {
  auto facts = probeMusic(music.path);
  if (!facts) return fail(ErrorCode::exportFailed, "The background music couldn't be read: " + facts.error().message);
  if (!facts->hasSound) return fail(ErrorCode::exportFailed, "The background music file has no sound");
  auto segments = planMusic(music, facts->seconds, duration);
  if (segments.empty()) return std::optional<MusicLayer>();
  MusicLayer layer;
  layer.path = music.path;
  layer.segments = std::move(segments);
  layer.endSample = toTicks(duration) * kSamplesPerTick;
  // The envelope spans up to the latest segment end, not the whole output: segments at 0 lasting
  // 10 and at 10 lasting 4 give 14.
  double length = 0;
  for (const auto& s : layer.segments) length = std::max(length, s.outputTime + s.length);
  layer.gain.addRamps(AudioEnvelope::musicEnvelope(music, ducking, length), 0);
  return std::optional<MusicLayer>(std::move(layer));
}

NativeResult<SoundPlan> buildAudioMix(const Composition& composition, const PlacedClip& placed,
                                      const VideoEditsParams& edits, bool includeMusic, const MeasureSound& measure,
                                      const ProbeMusic& probeMusic, Warnings& warnings) {
  SoundPlan plan;
  const std::optional<ExportMusic> music = includeMusic ? edits.music : std::nullopt;
  const double v = constantVolume(edits.volume);
  if (!edits.fades && !music) {
    // Without fades or music, a volume of 0.999 or more leaves the plan empty, with no gain entry
    // for any track; 0.5 gives each track a constant 0.5.
    if (std::isnan(edits.volume) || edits.volume >= 0.999 || placed.audio.empty()) return plan;
    for (int track : placed.audio) plan.gains[track].setInitial(v);
    return plan;
  }

  const std::int64_t compositionTicks = composition.duration();
  // A composition without ticks takes its length from the clip's time map instead.
  const double duration = compositionTicks > 0 ? ticksToSeconds(compositionTicks) : placed.map.outputEnd();
  std::vector<Ramp> ramps;
  if (edits.fades) {
    const auto cuts = placed.map.joins();
    ramps = AudioEnvelope::recordingRamps(AudioEnvelope::recordingBreakpoints(cuts, duration, *edits.fades), cuts,
                                          duration, edits.volume, *edits.fades);
  }
  for (int track : placed.audio) {
    GainCurve& gain = plan.gains[track];
    if (edits.fades) {
      gain.addRamps(ramps, 0);
    } else {
      gain.setInitial(v);
    }
  }
  if (!music) return plan;

  std::vector<DuckInterval> ducking;
  if (music->duck && !placed.audio.empty()) {
    // Measured only when there is music to duck and a recording track to duck under. A failure
    // costs the ducking, not the export: the intervals stay empty and a warning is added.
    auto levels = measure(0.05);
    if (levels) {
      ducking = AudioEnvelope::duckingIntervals(levels->levelsDb, levels->windowSeconds, music->duck->thresholdDb,
                                                placed.map);
    } else {
      Log::media().error("the recording's sound couldn't be measured; the music is not ducked");
      warnings.add("The music was not lowered under the recording's sound because that sound couldn't be measured.");
    }
  }
  auto layer = addBackgroundMusic(*music, ducking, duration, probeMusic);
  if (!layer) return std::unexpected(layer.error());
  // The outer result is an error, already returned above; the inner optional only says whether any
  // music remains.
  if (*layer) {
    plan.music = std::move(**layer);
  } else {
    warnings.add("The music was left out because nothing of it is left after its offset.");
  }
  return plan;
}

// Cuts and ramps are worked out in the clip's own time, from 0 to its duration, and moved to its
// start when added. With edgesAreCuts the clip's two ends join the cuts handed to the fades.
void audioMixParameters(const PlacedClip& placed, const VideoEditsParams& edits, bool edgesAreCuts, SoundPlan& plan) {
  const double duration = ticksToSeconds(placed.duration);
  const double start = ticksToSeconds(placed.start);
  std::vector<double> cuts = placed.map.joins();
  if (edgesAreCuts) {
    cuts.push_back(0);
    cuts.push_back(duration);
  }
  std::vector<Ramp> ramps;
  if (edits.fades) {
    ramps = AudioEnvelope::recordingRamps(AudioEnvelope::recordingBreakpoints(cuts, duration, *edits.fades), cuts,
                                          duration, edits.volume, *edits.fades);
  }
  const double v = constantVolume(edits.volume);
  for (int track : placed.audio) {
    GainCurve& gain = plan.gains[track];
    if (edits.fades) {
      gain.addRamps(ramps, start);
    } else {
      // Bounded to the clip, unlike the whole-track initial gain above, as the plan may hold other
      // clips' gains on this track: start 5 and duration 3 cover 5 to 8.
      gain.addRamp(start, start + duration, v, v);
    }
  }
}

}  // namespace kovane::native::render
