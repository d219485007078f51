#pragma once

// The edited composition: tracks of segments on the 1/600 s grid, each segment a range of one
// source stream laid at an output position (or empty time), and the operations that lay a
// recording into it: kept ranges back to back, empty time, retiming, a held last frame.
// Built once on the caller's thread, read-only afterwards.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"
#include "render/MediaInfo.h"
#include "render/TimeMap.h"

namespace kovane::native::render {

// One stream of one source file of the composition.
struct SourceStream {
  int file = 0;
  int stream = 0;  // index into the file's video or audio list, by the track's kind
  friend bool operator==(const SourceStream&, const SourceStream&) = default;
};

struct Segment {
  std::optional<SourceStream> source;  // none: empty time
  std::int64_t sourceStart = 0;        // ticks
  std::int64_t sourceLength = 0;
  std::int64_t outStart = 0;
  std::int64_t outLength = 0;

  std::int64_t outEnd() const { return outStart + outLength; }
  friend bool operator==(const Segment&, const Segment&) = default;
};

class Track {
 public:
  enum class Kind { video, audio };
  explicit Track(Kind kind) : kind_(kind) {}

  Kind kind() const { return kind_; }
  const std::vector<Segment>& segments() const { return segments_; }
  // Where the last segment ends; 0 for an empty track.
  std::int64_t end() const { return segments_.empty() ? 0 : segments_.back().outEnd(); }

  // Lays a source range at `at`, which is at or after the end (empty time fills the gap).
  void insert(SourceStream source, std::int64_t sourceStart, std::int64_t length, std::int64_t at);
  void padTo(std::int64_t time);
  // Retimes the output range [start, start + length) to last newLength; what follows moves.
  void scale(std::int64_t start, std::int64_t length, std::int64_t newLength);
  // The segment playing at an output tick, or none past the end.
  const Segment* segmentAt(std::int64_t tick) const;

 private:
  void splitAt(std::int64_t tick);

  Kind kind_;
  std::vector<Segment> segments_;
};

struct SourceFile {
  std::string path;
  MediaInfo info;
};

struct Composition {
  std::vector<SourceFile> files;
  std::vector<Track> tracks;

  std::int64_t duration() const;
  const StreamInfo& stream(const SourceStream& s, Track::Kind kind) const;
};

// The tracks a build lays recordings into; shared by every clip of a sequence.
struct Slots {
  bool shared = false;
  std::optional<int> screen;  // track indices of the composition
  std::optional<int> camera;
  std::vector<int> audio;

  std::vector<int> allTracks() const;
};

// One recording laid into the composition.
struct PlacedClip {
  TimeMap map;
  std::int64_t start = 0;  // ticks
  std::int64_t duration = 0;
  std::optional<int> screen;
  std::optional<int> camera;
  std::vector<int> audio;
  bool changesSpeed = false;
  int naturalWidth = 0;
  int naturalHeight = 0;
  double fps = 30;
  std::optional<ExportCameraEdits> cameraEdits;
};

struct ClipRequest {
  int recording = 0;  // file index of the recording in the composition
  double rangeStart = 0;
  double rangeEnd = 0;
  const VideoEditsParams* edits = nullptr;
  bool includeVideo = true;
  bool includeAudio = true;
  std::optional<ExportCameraTrack> cameraTrack;
  std::int64_t offset = 0;  // ticks
};

// Opens a file for the composition (probing it) and answers its index in `files`; a sequence
// answers the same index for the same path.
using OpenFile = std::function<NativeResult<int>(Composition&, const std::string& path)>;

// Lays one recording into the composition: the insertion of a single export (slots not shared,
// offset 0) and the placement of a sequence clip (shared slots, the clip's offset) alike.
NativeResult<PlacedClip> insertTracks(Composition& composition, Slots& slots, const ClipRequest& request,
                                      const OpenFile& open);

// The picture times of a source stream in its own seconds, ascending, at least those from the
// first second given to the second.
using SourcePictureTimes =
    std::function<NativeResult<std::vector<double>>(const SourceStream&, double from, double to)>;

// Where the pictures of a video track's sources begin to show, in output seconds, ascending: each
// picture of a segment played at its recorded speed or slower. A sped-up part shows more pictures
// than its frames at the rate can, and is left to the rate.
NativeResult<std::vector<double>> shownPictureTimes(const Track& track, const SourcePictureTimes& pictureTimes);

// Lays the kept ranges of one source video stream into a track, optionally clipped to the
// stream's own range with its last frame held over what it lacks at the end.
void insertSideTrack(Composition& composition, int track, SourceStream source, bool holdTail, const Slots& slots,
                     std::int64_t offset, const std::vector<KeptRange>& kept);

}  // namespace kovane::native::render
