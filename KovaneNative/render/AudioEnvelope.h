#pragma once

// Volume envelopes of an edited export's sound: the recording's (volume, fades, a dip at every cut)
// and the music's (volume, fades, ducking under the recording), the stretches where the recording
// is loud enough to duck the music, and the plan of a (looped) music file under the export.
// Times are output seconds; gains are linear amplitude factors in [0, 1].

#include <optional>
#include <utility>
#include <vector>

#include "bridge/EditModels.h"
#include "render/TimeMap.h"

namespace kovane::native::render {

struct Ramp {
  double start = 0;
  double end = 0;
  double from = 0;
  double to = 0;
  friend bool operator==(const Ramp&, const Ramp&) = default;
};

struct DuckInterval {
  double start = 0;
  double end = 0;
  friend bool operator==(const DuckInterval&, const DuckInterval&) = default;
};

// A piece of the music file laid under the export, in seconds.
struct MusicSegment {
  double sourceStart = 0;
  double outputTime = 0;
  double length = 0;
  friend bool operator==(const MusicSegment&, const MusicSegment&) = default;
};

namespace AudioEnvelope {

// The recording's breakpoints: fade-in, D - fade-out and, with a cut fade, c - f, c, c + f per cut.
std::vector<double> recordingBreakpoints(const std::vector<double>& cutPoints, double duration,
                                         const ExportAudioFades& fades);
std::vector<Ramp> recordingRamps(const std::vector<double>& breakpoints, const std::vector<double>& cutPoints,
                                 double duration, double volume, const ExportAudioFades& fades);
std::vector<Ramp> musicEnvelope(const ExportMusic& music, const std::vector<DuckInterval>& ducking, double length);
std::vector<Ramp> musicRamps(const std::vector<double>& breakpoints, const ExportMusic& music, double length,
                             const std::vector<DuckInterval>& ducking);
double duckGain(double t, const std::vector<DuckInterval>& intervals, double amount);
std::vector<DuckInterval> duckingIntervals(const std::vector<double>& levels, double windowSeconds, double thresholdDb,
                                           const TimeMap& map);

}  // namespace AudioEnvelope

// The music segments of a file `fileSeconds` long under an export `duration` seconds long; empty
// when nothing is left to lay.
std::vector<MusicSegment> planMusic(const ExportMusic& music, double fileSeconds, double duration);

// The gain of one sound track over the output: a volume set at time zero and ramps laid from an
// offset in seconds. Ramps go on the 1/600 s grid (a ramp that shrinks to nothing there is
// skipped); the gain before the first ramp is the initial volume and after a ramp its end value.
class GainCurve {
 public:
  void setInitial(double gain) { initial_ = static_cast<float>(gain); }
  void addRamps(const std::vector<Ramp>& ramps, double offset);
  // A ramp from `from` to `to` over [start, end) seconds.
  void addRamp(double start, double end, double from, double to) { addRamps({{start, end, from, to}}, 0); }

  // The gain at sample `index` of the 48 kHz output.
  float atSample(std::int64_t index) const;
  bool empty() const { return ramps_.empty(); }
  float initial() const { return initial_; }

 private:
  struct SampleRamp {
    std::int64_t start, end;  // samples
    float from, to;
  };
  std::vector<SampleRamp> ramps_;
  float initial_ = 1;
};

}  // namespace kovane::native::render
