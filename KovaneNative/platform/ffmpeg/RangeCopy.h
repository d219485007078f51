#pragma once

// The passthrough export of the kept parts of a recording: pictures copied without re-encoding
// into a regular movie, every part starting and ending at its own picture, and each sound track
// encoded anew from the kept parts (PartSound.h) so it stays in step with them to the sample. A copied
// picture can only start at a key frame, so the pictures between a part's start and the next key
// frame are encoded anew (CutEdgeEncoder), and so are those between a part's last key frame and
// its end when B-frames make the copied ones depend on pictures past it. Nothing of a cut stays in
// the file; the decoding times rise across every join.

#include <filesystem>
#include <functional>
#include <vector>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"

namespace kovane::native::ffmpeg {

struct CopiedPart {
  double start = 0;  // seconds of the recording
  double end = 0;
};

struct RangeCopy {
  ContainerFormat container = ContainerFormat::mp4;
  std::vector<CopiedPart> parts;  // in order, not overlapping
  bool sound = true;              // false: the sound tracks are left out
  std::function<void(double)> progress;
  std::function<bool()> cancelled;  // asked between packets: Cancelled "The export was cancelled"
};

// Writes the parts into the file at `output`, a working file its owner publishes or deletes.
// ExportFailed "The input has no video track" for a file without pictures.
NativeStatus copyParts(const std::filesystem::path& input, const std::filesystem::path& output,
                       const RangeCopy& options);

// Whether a movie of that container takes every copied stream of the input as it is.
bool containerTakesStreams(const std::filesystem::path& input, ContainerFormat container);

}  // namespace kovane::native::ffmpeg
