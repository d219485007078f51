// Reading the silence options the way every record of the edit document is read.

#include "audio/silence.h"
#include "video/json_reader.h"

namespace kovane::audio {
namespace {

using video::reading::member;

constexpr video::reading::RecordRules<SilenceOptions, 3> kOptions{
    "struct SilenceOptions",
    "struct SilenceOptions with 3 elements",
    0,
    {{{"threshold_db", false, member<&SilenceOptions::threshold_db>},
      {"min_silence_seconds", false, member<&SilenceOptions::min_silence_seconds>},
      {"padding_seconds", false, member<&SilenceOptions::padding_seconds>}}}};

}  // namespace

std::expected<SilenceOptions, std::string> read_silence_options(const nlohmann::json& value) {
  SilenceOptions options;
  if (auto done = video::reading::read_record(value, video::reading::Route::Value, kOptions, options); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return options;
}

}  // namespace kovane::audio
