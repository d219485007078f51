/*
 * Turns recognised words into caption lines and moves finished segments into output time.
 * Recognised pieces pass through fixed stages: blank ones are dropped, missing lengths repaired,
 * the rest sorted by start, long pieces split, neighbours joined into lines, and the lines given
 * enough time on screen. The order matters, because joining compares each piece with the end of
 * those before it. Text length is counted in graphemes, not bytes, and times are in seconds.
 */
#include "render/Captions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "render/Unicode.h"

namespace kovane::native::render {
namespace {

// A silence longer than this between two pieces starts a new line.
constexpr double kPause = 0.8;
constexpr std::size_t kLongestLine = 84;
constexpr double kLongestSpan = 6;
constexpr std::size_t kChunk = 42;
// Used both as the length of a piece that has none and as the time settleSegments tries to give a
// short line.
constexpr double kDefaultLength = 0.3;
constexpr double kShortestRepair = 0.01;
constexpr double kShortestLine = 0.05;

// Decodes from the front because UTF-8 characters vary in length, and keeps the last code point.
// Full stops, question and exclamation marks of several scripts count; a closing quote after the
// full stop does not.
bool endsSentence(std::string_view text) {
  if (text.empty()) return false;
  std::size_t at = 0;
  char32_t last = 0;
  while (at < text.size()) last = nextCodePoint(text, at);
  switch (last) {
    case U'.':
    case U'?':
    case U'!':
    case 0x3002:
    case 0xff1f:
    case 0xff01:
    case 0x0964:
    case 0x061f: return true;
    default: return false;
  }
}

// Keeps pieces with a positive length, drops those with non-finite times and gives the others a
// length. A piece at 2.0 to 2.0 followed by one at 2.1 becomes 2.0 to 2.1; with nothing close
// behind it would end at 2.3.
std::vector<RecognizedPiece> repairPieceTimes(const std::vector<RecognizedPiece>& pieces) {
  std::vector<RecognizedPiece> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& piece = pieces[i];
    if (!std::isfinite(piece.start) || !std::isfinite(piece.end)) continue;
    if (piece.end > piece.start) {
      out.push_back(piece);
      continue;
    }
    const double s = std::max(piece.start, out.empty() ? 0.0 : out.back().end);
    double e = s + kDefaultLength;
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      if (std::isfinite(pieces[j].start) && pieces[j].start > s) {
        e = std::min(e, pieces[j].start);
        break;
      }
    }
    // A next piece that starts almost at once could leave nearly no length, so at least 0.01
    // seconds is kept.
    e = std::max(e, s + kShortestRepair);
    out.push_back({piece.text, s, e});
  }
  return out;
}

// Splits a piece that is too long in text or time at its words. Each part carries a leading space,
// as recognised pieces do, so plain joining restores the sentence.
std::vector<RecognizedPiece> splitLongPiece(const RecognizedPiece& piece) {
  const auto trimmed = trimWhiteSpace(piece.text);
  if (graphemeCount(trimmed) <= kLongestLine && piece.end - piece.start <= kLongestSpan) return {piece};
  std::vector<std::string> parts;
  for (auto word : splitAtWhiteSpace(trimmed)) {
    const auto characters = graphemes(word);
    if (characters.size() <= kLongestLine) {
      parts.push_back(" " + std::string(word));
      continue;
    }
    for (std::size_t at = 0; at < characters.size(); at += kChunk) {
      std::string chunk;
      for (std::size_t k = at; k < std::min(at + kChunk, characters.size()); ++k) chunk += characters[k];
      // Only the first chunk of an overlong word gets the space, so the chunks join again without
      // a gap. A word of 100 graphemes gives chunks of 42, 42 and 16.
      parts.push_back(at == 0 ? " " + chunk : chunk);
    }
  }
  // A single part cannot be divided further, so the piece stays whole even when it lasts too long.
  if (parts.size() < 2) return {piece};
  const double d = std::max(piece.end - piece.start, 0.0);
  std::vector<std::size_t> counts;
  double n = 0;
  for (const auto& part : parts) {
    counts.push_back(graphemeCount(part));
    n += static_cast<double>(counts.back());
  }
  std::vector<RecognizedPiece> out;
  double cursor = piece.start;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // Time is shared out by grapheme count, leading space included: parts of 6 and 3 over 9
    // seconds get 6 and 3 seconds.
    const double end = (static_cast<double>(counts[k]) * d) / n + cursor;
    out.push_back({parts[k], cursor, end});
    cursor = end;
  }
  return out;
}

// Keeps lines from overlapping and stretches short ones towards 0.3 seconds, but not past the next
// line's start. A line left with under 0.05 seconds joins the line before it or, when there is
// none, is carried into the next one with its own start time.
std::vector<ExportCaptionSegment> settleSegments(const std::vector<ExportCaptionSegment>& lines) {
  std::vector<ExportCaptionSegment> out;
  std::optional<std::string> pendingText;
  double pendingStart = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    const double prevEnd = out.empty() ? -std::numeric_limits<double>::infinity() : out.back().end;
    if (!pendingText) pendingStart = line.start;
    const double start = std::max(pendingStart, prevEnd);
    const std::string text = pendingText ? *pendingText + " " + line.text : line.text;
    const double next = i + 1 < lines.size() ? lines[i + 1].start : std::numeric_limits<double>::infinity();
    double end = std::max(line.end, start);
    // A line at 5.0 to 5.1 ends at 5.2 if the next starts there, and at 5.3 if there is more room.
    if (end - start < kDefaultLength) end = std::min(std::max(next, end), start + kDefaultLength);
    if (end - start < kShortestLine) {
      if (out.empty()) {
        pendingText = text;
      } else {
        auto& last = out.back();
        last = {last.start, std::max(last.end, end), last.text + " " + text};
        pendingText.reset();
      }
      continue;
    }
    out.push_back({start, end, text});
    pendingText.reset();
  }
  if (pendingText) out.push_back({pendingStart, pendingStart + kDefaultLength, *pendingText});
  return out;
}

}  // namespace

std::string trimmedText(std::string_view text) {
  return std::string(trimWhiteSpace(text));
}

std::vector<PlacedCaption> placeCaptions(const std::vector<ExportCaptionSegment>& segments, const TimeMap& map) {
  std::vector<PlacedCaption> out;
  for (const auto& segment : segments) {
    auto text = trimmedText(segment.text);
    if (text.empty()) continue;
    // A segment with no place in the output, such as one that was cut away, is dropped.
    if (auto span = map.outputSpan(segment.start, segment.end))
      out.push_back({std::move(text), span->first, span->second});
  }
  return out;
}

std::vector<ExportCaptionSegment> captionSegments(const std::vector<RecognizedPiece>& input) {
  std::vector<RecognizedPiece> kept;
  for (const auto& piece : input) {
    if (!trimWhiteSpace(piece.text).empty()) kept.push_back(piece);
  }
  auto pieces = repairPieceTimes(kept);
  // Stable, so pieces with the same start keep their spoken order.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const RecognizedPiece& a, const RecognizedPiece& b) { return a.start < b.start; });
  std::vector<RecognizedPiece> split;
  for (const auto& piece : pieces) {
    auto parts = splitLongPiece(piece);
    split.insert(split.end(), parts.begin(), parts.end());
  }

  std::vector<ExportCaptionSegment> lines;
  std::string line;
  double lineStart = 0;
  double lastEnd = 0;
  // Ends the current line at the latest end seen, never before its own start, and empties it so
  // that the next piece sets a new start.
  auto closeLine = [&] {
    auto text = trimmedText(line);
    if (!text.empty()) lines.push_back({lineStart, lastEnd > lineStart ? lastEnd : lineStart, std::move(text)});
    line.clear();
  };
  for (const auto& piece : split) {
    if (!line.empty()) {
      const std::string candidate = collapseWhiteSpace(line + piece.text);
      // The limits are tested as if the piece were already added, so a line closes before it
      // breaks one. An empty line skips the test, which lets a single long piece still form a
      // line.
      if (piece.start - lastEnd > kPause || graphemeCount(candidate) > kLongestLine ||
          piece.end - lineStart > kLongestSpan) {
        closeLine();
      }
    }
    if (line.empty()) lineStart = piece.start;
    line = collapseWhiteSpace(line + piece.text);
    lastEnd = std::max(lastEnd, piece.end);
    if (!line.empty() && endsSentence(line)) closeLine();
  }
  closeLine();
  return settleSegments(lines);
}

}  // namespace kovane::native::render
