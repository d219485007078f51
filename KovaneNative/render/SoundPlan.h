#pragma once

// How loud each sound track of an edited composition plays over time, and the music laid under
// it: the export audio mix, planned once before anything is decoded.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"
#include "render/AudioEnvelope.h"
#include "render/Timeline.h"
#include "render/Warnings.h"

namespace kovane::native::render {

struct MusicLayer {
  std::string path;
  std::vector<MusicSegment> segments;
  std::int64_t endSample = 0;  // the music is cut at the export's end
  GainCurve gain;
};

struct SoundPlan {
  // Composition sound tracks with an envelope; a track not listed plays at full volume.
  std::map<int, GainCurve> gains;
  std::optional<MusicLayer> music;
  bool hasMix() const { return !gains.empty() || music.has_value(); }
};

// The sound levels of a recording in dBFS, one per window, and the window length used.
struct MeasuredLevels {
  double windowSeconds = 0;
  std::vector<double> levelsDb;
};
using MeasureSound = std::function<NativeResult<MeasuredLevels>(double windowSeconds)>;
// The music file's length in seconds and whether it holds sound; fails when it cannot be read.
struct MusicFacts {
  double seconds = 0;
  bool hasSound = false;
};
using ProbeMusic = std::function<NativeResult<MusicFacts>(const std::string& path)>;

// The audio stage of a single export. Fails only when the music cannot be read or has no sound.
NativeResult<SoundPlan> buildAudioMix(const Composition& composition, const PlacedClip& placed,
                                      const VideoEditsParams& edits, bool includeMusic, const MeasureSound& measure,
                                      const ProbeMusic& probeMusic, Warnings& warnings);

// The same envelope for one clip placed inside a larger composition (a sequence), written into the
// plan's gains of the clip's tracks.
void audioMixParameters(const PlacedClip& placed, const VideoEditsParams& edits, bool edgesAreCuts, SoundPlan& plan);

// Lays the music under an export `duration` seconds long; none when nothing is left to lay.
NativeResult<std::optional<MusicLayer>> addBackgroundMusic(const ExportMusic& music,
                                                           const std::vector<DuckInterval>& ducking, double duration,
                                                           const ProbeMusic& probeMusic);

}  // namespace kovane::native::render
