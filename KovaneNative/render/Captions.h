#pragma once

// Caption lines: placing the edit's segments in output time, and turning recognised words into
// lines that read well on screen (at most 84 characters, about 6 seconds, broken at pauses and
// sentence ends, never overlapping, each shown long enough). Pure functions.

#include <string>
#include <vector>

#include "bridge/EditModels.h"
#include "render/TimeMap.h"

namespace kovane::native::render {

struct PlacedCaption {
  std::string text;  // trimmed
  double start = 0;  // output seconds
  double end = 0;
  friend bool operator==(const PlacedCaption&, const PlacedCaption&) = default;
};

std::vector<PlacedCaption> placeCaptions(const std::vector<ExportCaptionSegment>& segments, const TimeMap& map);

// A recognised word or phrase with the whitespace that separates it from the one before.
struct RecognizedPiece {
  std::string text;
  double start = 0;
  double end = 0;
};

std::vector<ExportCaptionSegment> captionSegments(const std::vector<RecognizedPiece>& pieces);

// Whitespace and line breaks removed at both ends.
std::string trimmedText(std::string_view text);

}  // namespace kovane::native::render
