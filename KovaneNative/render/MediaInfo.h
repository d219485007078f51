#pragma once

// What the composition needs to know of a media file: its video and sound streams with their
// time ranges and picture facts. Filled by the decoding adapters; plain data for everything else.

#include <string>
#include <vector>

namespace kovane::native::render {

struct StreamInfo {
  int index = 0;        // stream number inside the file
  double start = 0;     // seconds of the first sample
  double duration = 0;  // seconds; 0 when unknown or empty
  int width = 0;        // video: the size as shown, the display matrix's quarter turns applied
  int height = 0;
  int quarterTurns = 0;  // video: clockwise quarter turns the decoder gives its pictures
  double fps = 0;               // video: nominal frame rate; 0 when unknown
  double minFrameDuration = 0;  // video: seconds; 0 when unknown
};

struct MediaInfo {
  std::string path;
  double duration = 0;  // seconds of the whole file
  std::vector<StreamInfo> video;
  std::vector<StreamInfo> audio;
};

}  // namespace kovane::native::render
