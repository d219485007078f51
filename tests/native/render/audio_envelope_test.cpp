/*
 * Checks how volume changes over time are worked out for a recording and its background music,
 * from ramp lists to gains at single samples. AudioEnvelope turns cuts, fades and ducking
 * intervals into ramps, and GainCurve places those ramps on the sample grid, where the tests read
 * them back. Ducking starts from loudness levels, which become intervals in output time and then
 * lower the music. The remaining tests cover the splitting of music into segments and the gains of
 * a clip placed later in a sequence.
 */
#include <gtest/gtest.h>

#include "render/AudioEnvelope.h"
#include "render/SoundPlan.h"
#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

// The gain of a ramp list at t.
double gainAt(const std::vector<Ramp>& ramps, double t) {
  GainCurve curve;
  curve.addRamps(ramps, 0);
  // The cast drops the fraction, so the gain is read at the sample at or just before t.
  return curve.atSample(static_cast<std::int64_t>(t * kSampleRate));
}

TEST(AudioEnvelope, RecordingDipsAtCutsAndFades) {
  const ExportAudioFades cutFade{0, 0, 0.2};
  const std::vector<double> cuts = {10};
  const auto ramps =
      AudioEnvelope::recordingRamps(AudioEnvelope::recordingBreakpoints(cuts, 20, cutFade), cuts, 20, 0.8, cutFade);
  struct Case {
    double t, gain;
  };
  // The gain falls to zero over the 0.2 s before the cut and rises over the 0.2 s after it, so 9.9
  // is halfway: 0.4. The start at 0 keeps full volume because the fade lengths there are zero.
  for (auto [t, gain] : {Case{9.8, 0.8}, Case{9.9, 0.4}, Case{10, 0}, Case{10.1, 0.4}, Case{10.2, 0.8}, Case{0, 0.8}}) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(gainAt(ramps, t), gain, 1e-4);
  }

  const ExportAudioFades overlapping{3, 3, 0};
  const auto flat =
      AudioEnvelope::recordingRamps(AudioEnvelope::recordingBreakpoints({}, 4, overlapping), {}, 4, 1, overlapping);
  // Two 3 s fades overlap in a 4 s recording. The fade-out starts at 1, where the fade-in has
  // reached 1/3, and the fade-in ends at 3, where the fade-out is down to 1/3. The gain runs
  // straight between those points, so it stays at 1/3 in the middle.
  EXPECT_EQ(flat, (std::vector<Ramp>{{0, 1, 0, 1.0 / 3}, {1, 3, 1.0 / 3, 1.0 / 3}, {3, 4, 1.0 / 3, 0}}));
  EXPECT_TRUE(AudioEnvelope::recordingRamps({1, 2}, {}, 0, 1, overlapping).empty());
}

TEST(AudioEnvelope, DuckingFactor) {
  const std::vector<DuckInterval> one = {{2, 4}};
  // The amount is how much is taken away, limited to 0 to 1: -1 leaves the music alone and 1.5
  // silences it.
  EXPECT_EQ(AudioEnvelope::duckGain(3, one, 0.6), 1 - 0.6);
  EXPECT_EQ(AudioEnvelope::duckGain(3, one, 0), 1);
  EXPECT_EQ(AudioEnvelope::duckGain(3, one, -1), 1);
  EXPECT_EQ(AudioEnvelope::duckGain(3, one, 1.5), 0);
  EXPECT_NEAR(AudioEnvelope::duckGain(1.96, one, 0.6), 0.7, 1e-9);  // halfway down the 0.08 s attack
  EXPECT_NEAR(AudioEnvelope::duckGain(4.2, one, 0.6), 0.7, 1e-9);   // halfway up the 0.4 s release
  // Between two intervals the lower of release and attack wins.
  const std::vector<DuckInterval> two = {{2, 4}, {4.31, 5}};
  // At 4.27 the release has climbed to 0.675, while the attack that began at 4.23 is down to 0.5,
  // so 0.5 is expected.
  EXPECT_NEAR(AudioEnvelope::duckGain(4.27, two, 1), std::min(0.27 / 0.4, 1 - 0.04 / 0.08), 1e-9);
}

TEST(AudioEnvelope, DuckingIntervalsFromLevels) {
  const TimeMap plain({{0, 10}}, {}, 1);
  // Windows of 0.125 s: sounding at 1.0 and 1.375 (0.25 s apart: one interval) and at 2.0.
  std::vector<double> levels(24, -60);
  levels[8] = levels[11] = -20;
  levels[16] = -34.99;
  levels[20] = -35;  // exactly at the threshold: not sounding
  // Gaps run from the end of one window to the start of the next: 1.125 to 1.375 is joined, 1.5 to
  // 2.0 is not.
  EXPECT_EQ(AudioEnvelope::duckingIntervals(levels, 0.125, -35, plain),
            (std::vector<DuckInterval>{{1.0, 1.5}, {2.0, 2.125}}));
  levels[11] = -60;
  levels[12] = -20;  // 0.375 s apart: two intervals
  EXPECT_EQ(AudioEnvelope::duckingIntervals(levels, 0.125, -35, plain).size(), 3u);
  // A window straddling a cut maps across it; one inside the cut gives nothing.
  const TimeMap cut({{0, 1.05}, {1.35, 10}}, {}, 1);
  std::vector<double> straddle(30, -60);
  straddle[10] = -10;
  straddle[12] = -10;
  // Window 10 covers 1.0 to 1.1 and loses what lies past the cut at 1.05. Window 12 covers 1.2 to
  // 1.3, wholly inside the removed part.
  const auto intervals = AudioEnvelope::duckingIntervals(straddle, 0.1, -35, cut);
  ASSERT_EQ(intervals.size(), 1u);
  EXPECT_NEAR(intervals[0].start, 1.0, 1e-9);
  EXPECT_NEAR(intervals[0].end, 1.05, 1e-9);
  EXPECT_TRUE(AudioEnvelope::duckingIntervals(levels, 0, -35, plain).empty());
}

TEST(AudioEnvelope, MusicDucksAndFades) {
  ExportMusic music;
  music.volume = 0.5;
  music.duck = ExportDuck{0.6, -35};
  const auto ramps = AudioEnvelope::musicEnvelope(music, {{0, 2}}, 10);
  EXPECT_EQ(ramps.front().start, 0);  // -0.08 clamps to 0: fully down at once
  // Ducking multiplies the music's own volume: 0.5 * (1 - 0.6) = 0.2. By 5 s the release is long
  // over and 0.5 is back.
  EXPECT_NEAR(gainAt(ramps, 0), 0.2, 1e-6);
  EXPECT_NEAR(gainAt(ramps, 5), 0.5, 1e-6);
}

TEST(MusicPlan, LoopsAndOffsets) {
  ExportMusic music;
  music.offset = 5;
  music.repeats = true;
  // A segment holds the place in the music, the place in the output and the length. An offset of 5
  // into 25 s leaves 20 s, so three passes fill 60 s, each starting again at the offset.
  EXPECT_EQ(planMusic(music, 25, 60), (std::vector<MusicSegment>{{5, 0, 20}, {5, 20, 20}, {5, 40, 20}}));
  music.repeats = false;
  EXPECT_EQ(planMusic(music, 25, 60), (std::vector<MusicSegment>{{5, 0, 20}}));
  EXPECT_EQ(planMusic(music, 100, 60), (std::vector<MusicSegment>{{5, 0, 60}}));
  music.offset = 30;
  EXPECT_TRUE(planMusic(music, 30, 60).empty());
  // A remainder of 5 ms counts as no music at all.
  EXPECT_TRUE(planMusic(music, 30.005, 60).empty());
  // A negative offset is treated as 0.
  music.offset = -4;
  EXPECT_EQ(planMusic(music, 10, 5), (std::vector<MusicSegment>{{0, 0, 5}}));
  EXPECT_TRUE(planMusic(music, 10, 0).empty());
}

TEST(GainCurve, RampsOnTheGridWithAnOffset) {
  GainCurve curve;
  curve.setInitial(0.25);
  // The offset of 10 moves the ramp to 11 to 12 s. The initial gain holds before it and its end
  // value afterwards.
  curve.addRamps({{1, 2, 0, 1}}, 10);
  EXPECT_EQ(curve.atSample(0), 0.25f);
  EXPECT_EQ(curve.atSample(11 * kSampleRate), 0.0f);
  EXPECT_NEAR(curve.atSample(11 * kSampleRate + kSampleRate / 2), 0.5f, 1e-6);
  EXPECT_EQ(curve.atSample(13 * kSampleRate), 1.0f);
  GainCurve tiny;
  tiny.addRamps({{1, 1.0005, 0, 1}}, 0);  // shrinks to nothing on the grid
  EXPECT_TRUE(tiny.empty());
}

TEST(SoundPlan, ASequenceClipDipsAtItsOwnEdgesToo) {
  PlacedClip clip;
  clip.map = TimeMap({{0, 5}}, {}, 1);
  clip.start = 10 * kTicksPerSecond;
  clip.duration = 5 * kTicksPerSecond;
  clip.audio = {0};
  VideoEditsParams edits;
  edits.volume = 0.5;
  edits.fades = ExportAudioFades{0, 0, 0.25};
  SoundPlan plan;
  // The clip fills 10 to 15 s of the sequence, and both ends dip over 0.25 s although it has no
  // inner cut. At 10.125 the rise is halfway: 0.5 * 0.5 = 0.25.
  audioMixParameters(clip, edits, true, plan);
  const GainCurve& gain = plan.gains.at(0);
  auto at = [&](double t) { return gain.atSample(static_cast<std::int64_t>(t * kSampleRate)); };
  EXPECT_NEAR(at(10.0), 0, 1e-6);
  EXPECT_NEAR(at(10.125), 0.25, 1e-3);
  EXPECT_NEAR(at(12.5), 0.5, 1e-6);
  EXPECT_NEAR(at(14.99999), 0, 1e-3);
  // Without fades a clip plays at its constant volume over its own range only.
  VideoEditsParams plain;
  plain.volume = 0.3;
  SoundPlan flat;
  audioMixParameters(clip, plain, true, flat);
  EXPECT_NEAR(flat.gains.at(0).atSample(12 * kSampleRate), 0.3, 1e-6);
}

}  // namespace
}  // namespace kovane::native::render
