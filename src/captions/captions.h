#pragma once

// Caption lines as the library keeps them: the rule for caption language identifiers, the tidying
// of lines that speech recognition returns, and the transcript's JSON forms.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "database/transcripts.h"

namespace kovane::captions {

using database::CaptionSegment;
using database::CaptionStyle;
using database::Transcript;

// 1 to 35 ASCII letters, digits and hyphens, not starting with a hyphen ("en-US"). The text never
// names a file: it only travels to the speech service, which looks it up in a table.
bool validate_caption_language(std::string_view language);

// Recognised lines made fit to store: lines without finite times or words dropped, words joined
// by single spaces, times made non-negative and in order, each line at least 0.05 s long and not
// overlapping the one before (too little left after the one before: merged into it), and texts
// over 300 characters cut, at a space when one lies past the first half.
std::vector<CaptionSegment> tidy_segments(std::vector<CaptionSegment> segments);

// The transcript as the editor reads it: keys in their declared order.
std::string serialize_transcript(const Transcript& transcript);

// What the editor saves.
struct TranscriptInput {
  std::string language;
  std::vector<CaptionSegment> segments;
  CaptionStyle style;
  bool burn_in = false;
};

// The reading of the edit document's caption records: language and segments required, style and
// burn_in defaulted, unknown keys ignored; the reader's words for a fault.
std::expected<TranscriptInput, std::string> read_transcript_input(const nlohmann::json& value);

}  // namespace kovane::captions
