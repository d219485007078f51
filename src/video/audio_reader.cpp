// Fades of the recording's sound, the music under it and the captions.
#include "video/edits_json.h"
#include "video/json_reader.h"

namespace kovane::video {
namespace reading {
namespace {

// Each table here gives read_record the record's name, a phrase with its element count, a number,
// and one entry for each key. The count in the phrase repeats the template argument, here 3. In
// these six tables the number equals how many entries are marked true, here 0. Adding a key
// therefore means changing the template argument and the phrase, and also the number if the entry
// is marked true.
constexpr RecordRules<AudioFades, 3> kFades{"struct AudioFades",
                                            "struct AudioFades with 3 elements",
                                            0,
                                            {{{"fade_in", false, member<&AudioFades::fade_in>},
                                              {"fade_out", false, member<&AudioFades::fade_out>},
                                              {"cut_fade", false, member<&AudioFades::cut_fade>}}}};

// Only amount is marked true, which makes the number 1.
constexpr RecordRules<MusicDuck, 2> kDuck{
    "struct MusicDuck",
    "struct MusicDuck with 2 elements",
    1,
    {{{"amount", true, member<&MusicDuck::amount>}, {"threshold_db", false, member<&MusicDuck::threshold_db>}}}};

// path and volume are marked true and stand first, which gives 2; the other five entries are
// marked false.
constexpr RecordRules<MusicTrack, 7> kMusic{"struct MusicTrack",
                                            "struct MusicTrack with 7 elements",
                                            2,
                                            {{{"path", true, member<&MusicTrack::path>},
                                              {"volume", true, member<&MusicTrack::volume>},
                                              {"fade_in", false, member<&MusicTrack::fade_in>},
                                              {"fade_out", false, member<&MusicTrack::fade_out>},
                                              {"repeat", false, member<&MusicTrack::repeat>},
                                              {"offset", false, member<&MusicTrack::offset>},
                                              {"duck", false, member<&MusicTrack::duck>}}}};

// All three entries are marked true, so the number equals the element count.
constexpr RecordRules<CaptionSegment, 3> kSegment{"struct CaptionSegment",
                                                  "struct CaptionSegment with 3 elements",
                                                  3,
                                                  {{{"start", true, member<&CaptionSegment::start>},
                                                    {"end", true, member<&CaptionSegment::end>},
                                                    {"text", true, member<&CaptionSegment::text>}}}};

// No entry is marked true, so the number is 0, as for the fades.
constexpr RecordRules<CaptionStyle, 4> kStyle{"struct CaptionStyle",
                                              "struct CaptionStyle with 4 elements",
                                              0,
                                              {{{"size", false, member<&CaptionStyle::size>},
                                                {"position", false, member<&CaptionStyle::position>},
                                                {"box", false, member<&CaptionStyle::box>},
                                                {"font", false, member<&CaptionStyle::font>}}}};

// segments alone is marked true; style and burn_in are marked false.
constexpr RecordRules<CaptionTrack, 3> kCaptions{"struct CaptionTrack",
                                                 "struct CaptionTrack with 3 elements",
                                                 1,
                                                 {{{"segments", true, member<&CaptionTrack::segments>},
                                                   {"style", false, member<&CaptionTrack::style>},
                                                   {"burn_in", false, member<&CaptionTrack::burn_in>}}}};

}  // namespace

// The overloads differ only in the type of out, and that type selects the table, so a new record
// needs both a table and an overload. The route and the resulting status pass through unchanged.
// The tables are private to this source file, while these functions stand outside the unnamed
// namespace and can be linked from others.
Status read_value(const json& v, Route route, AudioFades& out) {
  return read_record(v, route, kFades, out);
}
Status read_value(const json& v, Route route, MusicDuck& out) {
  return read_record(v, route, kDuck, out);
}
Status read_value(const json& v, Route route, MusicTrack& out) {
  return read_record(v, route, kMusic, out);
}
Status read_value(const json& v, Route route, CaptionSegment& out) {
  return read_record(v, route, kSegment, out);
}
Status read_value(const json& v, Route route, CaptionStyle& out) {
  return read_record(v, route, kStyle, out);
}
Status read_value(const json& v, Route route, CaptionTrack& out) {
  return read_record(v, route, kCaptions, out);
}

}  // namespace reading

// The optional is part of the requested type, which leaves room for a result that holds no track.
// Like the two functions below, it fixes the route to Value, so callers do not choose one.
Reading<std::optional<MusicTrack>> parse_music_track_value(const nlohmann::json& value) {
  return reading::read_as<std::optional<MusicTrack>>(value, reading::Route::Value);
}
// Reads a style on its own, without the caption track that otherwise holds it.
Reading<CaptionStyle> deserialize_caption_style(const nlohmann::json& value) {
  return reading::read_as<CaptionStyle>(value, reading::Route::Value);
}
// Takes the bare list of segments; the style and burn_in of a CaptionTrack play no part here.
Reading<std::vector<CaptionSegment>> deserialize_caption_segments(const nlohmann::json& value) {
  return reading::read_as<std::vector<CaptionSegment>>(value, reading::Route::Value);
}

}  // namespace kovane::video
