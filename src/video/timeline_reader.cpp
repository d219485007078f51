// Titles, zooms and marks: the three lists that place things on the recording's timeline.
#include "video/edits_json.h"
#include "video/json_reader.h"

namespace kovane::video {
namespace reading {
namespace {

// `start` and `end` are two independent entries: the table says nothing about their order or about
// the length of the recording.
constexpr RecordRules<TitleOverlay, 5> kTitle{"struct TitleOverlay",
                                              "struct TitleOverlay with 5 elements",
                                              5,
                                              {{{"text", true, member<&TitleOverlay::text>},
                                                {"start", true, member<&TitleOverlay::start>},
                                                {"end", true, member<&TitleOverlay::end>},
                                                {"position", true, member<&TitleOverlay::position>},
                                                {"size", true, member<&TitleOverlay::size>}}}};

// The order of the entries differs from `kTitle`, and the element count in the text is again
// written by hand: a fifth field means changing the template argument and the text too.
constexpr RecordRules<ZoomSegment, 4> kZoom{"struct ZoomSegment",
                                            "struct ZoomSegment with 4 elements",
                                            4,
                                            {{{"start", true, member<&ZoomSegment::start>},
                                              {"end", true, member<&ZoomSegment::end>},
                                              {"rect", true, member<&ZoomSegment::rect>},
                                              {"easing", true, member<&ZoomSegment::easing>}}}};

// `color` and `text` are the two entries flagged false, whatever the `kind`: the table cannot make
// a field depend on the value of another.
constexpr RecordRules<VideoRegion, 6> kRegion{"struct VideoRegion",
                                              "struct VideoRegion with 6 elements",
                                              4,
                                              {{{"kind", true, member<&VideoRegion::kind>},
                                                {"start", true, member<&VideoRegion::start>},
                                                {"end", true, member<&VideoRegion::end>},
                                                {"rect", true, member<&VideoRegion::rect>},
                                                {"color", false, member<&VideoRegion::color>},
                                                {"text", false, member<&VideoRegion::text>}}}};

}  // namespace

// The rules tables have internal linkage, so these overloads, which stand outside the unnamed
// namespace, are how code elsewhere reaches them. The type of `out` picks the overload and with it
// the table.
Status read_value(const json& v, Route route, TitleOverlay& out) {
  return read_record(v, route, kTitle, out);
}
Status read_value(const json& v, Route route, ZoomSegment& out) {
  return read_record(v, route, kZoom, out);
}
Status read_value(const json& v, Route route, VideoRegion& out) {
  return read_record(v, route, kRegion, out);
}

}  // namespace reading

// Asks for the whole vector at once, so the caller gets one result for the list and not one per
// title. The three parsers here fix the route to `Route::Value`; the overloads above take either.
Reading<std::vector<TitleOverlay>> parse_titles_value(const nlohmann::json& value) {
  return reading::read_as<std::vector<TitleOverlay>>(value, reading::Route::Value);
}
Reading<std::vector<ZoomSegment>> parse_zooms_value(const nlohmann::json& value) {
  return reading::read_as<std::vector<ZoomSegment>>(value, reading::Route::Value);
}
// The input is the list itself and not an object that contains it, as with titles and zooms.
Reading<std::vector<VideoRegion>> parse_regions_value(const nlohmann::json& value) {
  return reading::read_as<std::vector<VideoRegion>>(value, reading::Route::Value);
}

}  // namespace kovane::video
