/*
 * Checks language identifiers and tidies recognised lines. `tidy_segments` cleans each line, sorts
 * by start time, then builds the output by comparing each line with the last one kept, so the
 * order of these passes matters. Texts are shortened at the end, because merging can lengthen
 * them.
 */
#include "captions/captions.h"

#include <algorithm>
#include <cmath>

#include "core/unicode_text.h"

namespace kovane::captions {
namespace {

constexpr std::size_t kMostLanguageBytes = 35;
constexpr double kShortestLine = 0.05;
// Slightly below `kShortestLine`, so a line stretched to exactly that length is not merged because
// of rounding.
constexpr double kShortestKept = 0.049999999;  // lines shorter than this go into the one before
constexpr std::size_t kMostCharacters = 300;
constexpr std::size_t kCutAfterByte = 150;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The first kMostCharacters characters, cut before the last space past byte kCutAfterByte.
void shorten(std::string& text) {
  if (text::char_count(text) <= kMostCharacters) return;
  std::size_t bytes = 0;
  for (std::size_t chars = 0; chars < kMostCharacters && bytes < text.size(); ++chars) {
    const auto lead = static_cast<unsigned char>(text[bytes]);
    // The lead byte gives the length of a UTF-8 character, so in valid text the cut does not fall
    // inside one.
    bytes += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  text.resize(std::min(bytes, text.size()));
  const auto space = text.rfind(' ');
  if (space != std::string::npos && space > kCutAfterByte) text.resize(space);
}

}  // namespace

bool validate_caption_language(std::string_view language) {
  if (language.empty() || language.size() > kMostLanguageBytes || language.front() == '-') return false;
  return std::all_of(language.begin(), language.end(), [](char c) { return is_ascii_alnum(c) || c == '-'; });
}

std::vector<CaptionSegment> tidy_segments(std::vector<CaptionSegment> segments) {
  // Before the sort, since NaN start times would break the ordering it needs.
  std::erase_if(segments, [](const CaptionSegment& s) { return !std::isfinite(s.start) || !std::isfinite(s.end); });
  for (auto& s : segments) {
    text::collapse_white_space_in_place(s.text);
    s.start = std::max(s.start, 0.0);
    s.end = std::max(s.end, s.start);
  }
  std::erase_if(segments, [](const CaptionSegment& s) { return s.text.empty(); });
  std::stable_sort(segments.begin(), segments.end(),
                   [](const CaptionSegment& a, const CaptionSegment& b) { return a.start < b.start; });

  std::vector<CaptionSegment> out;
  out.reserve(segments.size());
  for (auto& s : segments) {
    const double end = std::max(s.end, s.start + kShortestLine);
    if (out.empty()) {
      out.push_back({s.start, end, std::move(s.text)});
      continue;
    }
    CaptionSegment& last = out.back();
    const double start = std::max(s.start, last.end);
    // If the last line ends at 2.00 and this one runs from 1.50 to 2.03, only 0.03 s is left, so
    // its words join the last line, which then ends at 2.03.
    if (end - start < kShortestKept) {
      last.text += " ";
      last.text += s.text;
      last.end = std::max(last.end, end);
    } else {
      out.push_back({start, end, std::move(s.text)});
    }
  }
  for (auto& s : out) shorten(s.text);
  return out;
}

}  // namespace kovane::captions
