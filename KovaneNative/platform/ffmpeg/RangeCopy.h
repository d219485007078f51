#pragma once

// The passthrough export of the kept parts of a recording: pictures and sound copied without
// re-encoding into a regular movie. Each part starts at the key frame at or before its start (a
// copied picture can only start there), the sound cut at the same moment; the first part's lead-in
// is hidden by the movie's edit list, later ones play it, so inner cuts land within one key-frame
// interval of where they were asked.

#include <filesystem>
#include <functional>
#include <vector>

#include "NativeError.h"
#include "SharedModels.h"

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
