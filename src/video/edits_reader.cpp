// The edit document and its three small member records.
#include "video/edits_json.h"
#include "video/json_reader.h"

namespace kovane::video {
namespace reading {
namespace {

// Each entry ties a JSON key to the member it fills through a member pointer, so the key is
// independent of the C++ name: renaming the member leaves stored documents readable as long as the
// string stays. The count in the template argument, the one inside the second text and the list of
// entries have to change together, and the compiler can't check the text.
constexpr RecordRules<TimeRange, 2> kTimeRange{
    "struct TimeRange",
    "struct TimeRange with 2 elements",
    2,
    {{{"start", true, member<&TimeRange::start>}, {"end", true, member<&TimeRange::end>}}}};

// Only the form of the numbers matters here, and the sign of width and height is left alone. An
// arrow mark depends on that: from a tail at x 0.8 to a head at x 0.3 its width is -0.5.
constexpr RecordRules<CropRect, 4> kCropRect{"struct CropRect",
                                             "struct CropRect with 4 elements",
                                             4,
                                             {{{"x", true, member<&CropRect::x>},
                                               {"y", true, member<&CropRect::y>},
                                               {"width", true, member<&CropRect::width>},
                                               {"height", true, member<&CropRect::height>}}}};

constexpr RecordRules<SpeedRegion, 3> kSpeedRegion{"struct SpeedRegion",
                                                   "struct SpeedRegion with 3 elements",
                                                   3,
                                                   {{{"start", true, member<&SpeedRegion::start>},
                                                     {"end", true, member<&SpeedRegion::end>},
                                                     {"speed", true, member<&SpeedRegion::speed>}}}};

// The keystrokes member has no entry on purpose, because an export fills it from the recording.
// Adding a member to VideoEdits doesn't make it readable until it gets a row here, and it needs
// its own line in video_edits_to_value to be written.
constexpr RecordRules<VideoEdits, 14> kVideoEdits{"struct VideoEdits",
                                                  "struct VideoEdits with 14 elements",
                                                  0,
                                                  {{{"cuts", false, member<&VideoEdits::cuts>},
                                                    {"speed", false, member<&VideoEdits::speed>},
                                                    {"volume", false, member<&VideoEdits::volume>},
                                                    {"crop", false, member<&VideoEdits::crop>},
                                                    {"titles", false, member<&VideoEdits::titles>},
                                                    {"frame", false, member<&VideoEdits::frame>},
                                                    {"zooms", false, member<&VideoEdits::zooms>},
                                                    {"cursor", false, member<&VideoEdits::cursor>},
                                                    {"speed_regions", false, member<&VideoEdits::speed_regions>},
                                                    {"regions", false, member<&VideoEdits::regions>},
                                                    {"camera", false, member<&VideoEdits::camera>},
                                                    {"fades", false, member<&VideoEdits::fades>},
                                                    {"music", false, member<&VideoEdits::music>},
                                                    {"captions", false, member<&VideoEdits::captions>}}}};

}  // namespace

// These overloads stand outside the unnamed namespace, so they have external linkage and other
// files can use them. The route is handed on unchanged.
Status read_value(const json& v, Route route, TimeRange& out) {
  return read_record(v, route, kTimeRange, out);
}
Status read_value(const json& v, Route route, CropRect& out) {
  return read_record(v, route, kCropRect, out);
}
Status read_value(const json& v, Route route, SpeedRegion& out) {
  return read_record(v, route, kSpeedRegion, out);
}
Status read_value(const json& v, Route route, VideoEdits& out) {
  return read_record(v, route, kVideoEdits, out);
}

}  // namespace reading

Reading<VideoEdits> parse_video_edits_value(const nlohmann::json& value) {
  return reading::read_as<VideoEdits>(value, reading::Route::Value);
}
// Uses the same rules table as the value route, so both accept the same member list; only the
// route handed to the reader differs.
Reading<VideoEdits> parse_video_edits_buffered(const nlohmann::json& content) {
  return reading::read_as<VideoEdits>(content, reading::Route::Buffered);
}

}  // namespace kovane::video
