// What the export services and the composition builders ask of an edit set.
#include <cmath>

#include "EditModels.h"

namespace kovane::native {

namespace {

// The whitespace-and-newline set: ASCII blanks and controls, NEL, NBSP and the Unicode spaces,
// separators and the ideographic space, as UTF-8.
bool isBlank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) {
      ++i;
      continue;
    }
    auto starts = [&](std::string_view prefix) { return text.substr(i, prefix.size()) == prefix; };
    if (starts("\xc2\x85") || starts("\xc2\xa0")) {
      i += 2;
      continue;
    }
    if (starts("\xe1\x9a\x80") || starts("\xe3\x80\x80") || starts("\xe2\x80\xaf") || starts("\xe2\x81\x9f")) {
      i += 3;
      continue;
    }
    // U+2000...U+200A, U+2028, U+2029
    if (starts("\xe2\x80") && i + 2 < text.size()) {
      const auto d = static_cast<unsigned char>(text[i + 2]);
      if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9) {
        i += 3;
        continue;
      }
    }
    return false;
  }
  return true;
}

}  // namespace

bool ExportCaptions::hasVisibleBurnIn() const {
  if (!burnIn) return false;
  for (const auto& segment : segments) {
    if (!isBlank(segment.text)) return true;
  }
  return false;
}

const VideoEditsParams& VideoEditsParams::empty() {
  static const VideoEditsParams value{};
  return value;
}

bool VideoEditsParams::isNoOp() const {
  return cuts.empty() && std::abs(speed - 1) < 1e-6 && volume >= 0.999 && !crop && titles.empty() && !frame &&
         zooms.empty() && (!cursor || !cursor->draw) && speedRegions.empty() && regions.empty() && !camera && !fades &&
         !music && (!captions || !captions->hasVisibleBurnIn()) && !keystrokes;
}

bool VideoEditsParams::needsVideoComposition() const {
  return crop || !titles.empty() || frame || !zooms.empty() || (cursor && cursor->draw) || !regions.empty() || camera ||
         (captions && captions->hasVisibleBurnIn()) || keystrokes;
}

}  // namespace kovane::native
