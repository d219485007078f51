// The transcript's JSON: written for the editor, and read back when the editor saves one.

#include <nlohmann/json.hpp>

#include "captions/captions.h"
#include "video/json_reader.h"

namespace kovane::captions {
namespace {

using video::reading::member;

// Ties each JSON key to the field it fills and flags it true (language, segments) or false (style,
// burn_in). The 4 in the type, the "4 elements" in the text and the four rows belong together, so
// adding a key touches all three.
constexpr video::reading::RecordRules<TranscriptInput, 4> kInput{
    "struct TranscriptInput",
    "struct TranscriptInput with 4 elements",
    2,
    {{{"language", true, member<&TranscriptInput::language>},
      {"segments", true, member<&TranscriptInput::segments>},
      {"style", false, member<&TranscriptInput::style>},
      {"burn_in", false, member<&TranscriptInput::burn_in>}}}};

nlohmann::ordered_json style_json(const CaptionStyle& style) {
  // Each enum value is used directly as an index into its word table, with no range check, so the
  // enumerators and the words must keep the same order.
  return {{"size", database::kCaptionSizeWords[static_cast<std::size_t>(style.size)]},
          {"position", database::kCaptionPositionWords[static_cast<std::size_t>(style.position)]},
          {"box", style.box},
          {"font", database::kCaptionFontWords[static_cast<std::size_t>(style.font)]}};
}

}  // namespace

std::string serialize_transcript(const Transcript& transcript) {
  nlohmann::ordered_json segments = nlohmann::ordered_json::array();
  for (const auto& s : transcript.segments) segments.push_back({{"start", s.start}, {"end", s.end}, {"text", s.text}});
  const nlohmann::ordered_json out = {
      {"recording_id", transcript.recording_id}, {"language", transcript.language}, {"engine", transcript.engine},
      {"style", style_json(transcript.style)},   {"burn_in", transcript.burn_in},   {"segments", std::move(segments)},
      {"updated_at", transcript.updated_at}};
  // Writes compact text on one line. With the replace handler a byte that is not valid UTF-8
  // becomes U+FFFD; the default handler would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<TranscriptInput, std::string> read_transcript_input(const nlohmann::json& value) {
  TranscriptInput input;
  // The fields start at their defaults and are filled in place; on failure the partly filled
  // record is dropped and only the reader's text goes back.
  if (auto done = video::reading::read_record(value, video::reading::Route::Value, kInput, input); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return input;
}

}  // namespace kovane::captions
