// The camera edits of a recording with a separate camera track.
#include "video/edits_json.h"
#include "video/json_reader.h"

namespace kovane::video {
namespace reading {
namespace {

// Each row pairs a JSON name with a flag for whether it must be present and the struct member it
// fills, bound at compile time. Adding a member means changing the template count, the number in
// the second text and the rows together.
constexpr RecordRules<CameraPlacement, 3> kPlacement{"struct CameraPlacement",
                                                     "struct CameraPlacement with 3 elements",
                                                     3,
                                                     {{{"x", true, member<&CameraPlacement::x>},
                                                       {"y", true, member<&CameraPlacement::y>},
                                                       {"size", true, member<&CameraPlacement::size>}}}};

// A layout may leave out side and cut_in, so the count of 3 matches the rows marked true, while
// the template argument and the second text count all five rows.
constexpr RecordRules<CameraLayout, 5> kLayout{"struct CameraLayout",
                                               "struct CameraLayout with 5 elements",
                                               3,
                                               {{{"start", true, member<&CameraLayout::start>},
                                                 {"end", true, member<&CameraLayout::end>},
                                                 {"kind", true, member<&CameraLayout::kind>},
                                                 {"side", false, member<&CameraLayout::side>},
                                                 {"cut_in", false, member<&CameraLayout::cut_in>}}}};

// An object with strength alone meets these rules, because quality is marked false.
constexpr RecordRules<BackgroundBlur, 2> kBlur{
    "struct BackgroundBlur",
    "struct BackgroundBlur with 2 elements",
    1,
    {{{"strength", true, member<&BackgroundBlur::strength>}, {"quality", false, member<&BackgroundBlur::quality>}}}};

// Layouts, transition and background_blur may be absent; the other five may not. Renaming a struct
// member breaks its row at compile time, but nothing ties the quoted JSON name to it, so that name
// has to be kept in step by hand.
constexpr RecordRules<CameraEdits, 8> kCamera{"struct CameraEdits",
                                              "struct CameraEdits with 8 elements",
                                              5,
                                              {{{"placement", true, member<&CameraEdits::placement>},
                                                {"shape", true, member<&CameraEdits::shape>},
                                                {"border", true, member<&CameraEdits::border>},
                                                {"shadow", true, member<&CameraEdits::shadow>},
                                                {"mirror", true, member<&CameraEdits::mirror>},
                                                {"layouts", false, member<&CameraEdits::layouts>},
                                                {"transition", false, member<&CameraEdits::transition>},
                                                {"background_blur", false, member<&CameraEdits::background_blur>}}}};

}  // namespace

// The overloads from here on differ in the type of out, which picks the rules table; the route is
// passed through unchanged.
Status read_value(const json& v, Route route, CameraPlacement& out) {
  return read_record(v, route, kPlacement, out);
}
Status read_value(const json& v, Route route, CameraLayout& out) {
  return read_record(v, route, kLayout, out);
}
Status read_value(const json& v, Route route, BackgroundBlur& out) {
  return read_record(v, route, kBlur, out);
}
Status read_value(const json& v, Route route, CameraEdits& out) {
  return read_record(v, route, kCamera, out);
}

}  // namespace reading

// Fixes Route::Value for the caller and gives back either the parsed blur or the reading error.
Reading<BackgroundBlur> deserialize_background_blur(const nlohmann::json& value) {
  return reading::read_as<BackgroundBlur>(value, reading::Route::Value);
}

}  // namespace kovane::video
