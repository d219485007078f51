// The entries of a project export, and the small choices the export requests and style presets
// carry: subtitle files, export preset, container, zoom and export choices.
#include "video/edits_json.h"
#include "video/json_reader.h"

namespace kovane::video {
namespace reading {
namespace {

// Only recording_id has to be present. The tag that marks a clip as a recording has no row here,
// because read_value for ExportClip deals with it before it picks this table.
constexpr RecordRules<ExportClipRecording, 5> kRecordingClip{
    "struct variant ExportClip::Recording",
    "struct variant ExportClip::Recording with 5 elements",
    3,
    {{{"recording_id", true, member<&ExportClipRecording::recording_id>},
      {"trim_start_seconds", false, member<&ExportClipRecording::trim_start_seconds>},
      {"trim_end_seconds", false, member<&ExportClipRecording::trim_end_seconds>},
      {"mute", false, member<&ExportClipRecording::mute>},
      {"edits", false, member<&ExportClipRecording::edits>}}}};

// An image clip needs both path and duration; fit may be left out, which is why the count is 2
// against three rows.
constexpr RecordRules<ExportClipImage, 3> kImageClip{"struct variant ExportClip::Image",
                                                     "struct variant ExportClip::Image with 3 elements",
                                                     2,
                                                     {{{"path", true, member<&ExportClipImage::path>},
                                                       {"duration", true, member<&ExportClipImage::duration>},
                                                       {"fit", false, member<&ExportClipImage::fit>}}}};

// Neither row is required, so an object with only srt, only vtt or neither fits the rules.
constexpr RecordRules<SubtitleFiles, 2> kSubtitles{
    "struct SubtitleFiles",
    "struct SubtitleFiles with 2 elements",
    0,
    {{{"srt", false, member<&SubtitleFiles::srt>}, {"vtt", false, member<&SubtitleFiles::vtt>}}}};

// With a single optional row, an empty object is a valid choice. The second text uses the singular
// "element", so adding a row means rewording it as well as changing the number.
constexpr RecordRules<ZoomChoice, 1> kZoomChoice{"struct ZoomChoice",
                                                 "struct ZoomChoice with 1 element",
                                                 0,
                                                 {{{"less_motion", false, member<&ZoomChoice::less_motion>}}}};

// A choice has to name both preset and container; target_size_mb can be absent.
constexpr RecordRules<ExportChoice, 3> kExportChoice{
    "struct ExportChoice",
    "struct ExportChoice with 3 elements",
    2,
    {{{"preset", true, member<&ExportChoice::preset>},
      {"container", true, member<&ExportChoice::container>},
      {"target_size_mb", false, member<&ExportChoice::target_size_mb>}}}};

// The order matters: read_value for ExportClip takes index 0 as a recording and index 1 as an
// image. The same array goes to unknown_variant, so a new kind needs an entry here and a branch
// there.
constexpr std::array<std::string_view, 2> kClipKinds{"recording", "image"};

}  // namespace

// Finds the tag first, then lets it choose the rules for reading the same object. The route is
// left unnamed because neither branch uses it.
Status read_value(const json& v, Route, ExportClip& out) {
  auto tag = internal_tag(v, "internally tagged enum ExportClip");
  if (!tag) return std::unexpected(std::move(tag.error()));
  // This test has to come before get_ref, which fails on a value that isn't a string.
  if (!(*tag)->is_string()) return invalid_type(**tag, "variant identifier");
  // A reference to the string inside the JSON value, so nothing is copied and it must not outlive
  // that value.
  const auto& kind = (*tag)->get_ref<const std::string&>();
  if (kind == kClipKinds[0]) return read_tagged_variant(v, kRecordingClip, out);
  if (kind == kClipKinds[1]) return read_tagged_variant(v, kImageClip, out);
  // The comparison is exact, so "Image" with a capital letter ends here like any other unknown
  // kind.
  return unknown_variant(kind, kClipKinds);
}

Status read_value(const json& v, Route route, SubtitleFiles& out) {
  return read_record(v, route, kSubtitles, out);
}
Status read_value(const json& v, Route route, ZoomChoice& out) {
  return read_record(v, route, kZoomChoice, out);
}
Status read_value(const json& v, Route route, ExportChoice& out) {
  return read_record(v, route, kExportChoice, out);
}

}  // namespace reading

Reading<std::vector<ExportClip>> parse_export_clips_value(const nlohmann::json& value) {
  return reading::read_as<std::vector<ExportClip>>(value, reading::Route::Value);
}
Reading<ExportClip> parse_export_clip(const nlohmann::json& value) {
  return reading::read_as<ExportClip>(value, reading::Route::Value);
}
Reading<SubtitleFiles> parse_subtitle_files_value(const nlohmann::json& value) {
  return reading::read_as<SubtitleFiles>(value, reading::Route::Value);
}
Reading<exports::ExportPreset> parse_export_preset_value(const nlohmann::json& value) {
  return reading::read_as<exports::ExportPreset>(value, reading::Route::Value);
}
// Takes a bare name instead of a JSON value. A miss is reported through the same helper as an
// unknown clip kind, with the names from the wire table.
Reading<exports::ExportPreset> export_preset_from_name(std::string_view name) {
  if (auto preset = from_wire_name<exports::ExportPreset>(name)) return *preset;
  return reading::unknown_variant(name, Wire<exports::ExportPreset>::names);
}
Reading<settings::ContainerFormat> parse_container_value(const nlohmann::json& value) {
  return reading::read_as<settings::ContainerFormat>(value, reading::Route::Value);
}
Reading<ZoomChoice> parse_zoom_choice_value(const nlohmann::json& value) {
  return reading::read_as<ZoomChoice>(value, reading::Route::Value);
}
Reading<ExportChoice> parse_export_choice_value(const nlohmann::json& value) {
  return reading::read_as<ExportChoice>(value, reading::Route::Value);
}
// Uses Route::Buffered, where the other JSON readers in this file use Route::Value, so it can't
// stand in for them or they for it.
Reading<FrameImageFit> buffered_image_fit(const nlohmann::json& content) {
  return reading::read_as<FrameImageFit>(content, reading::Route::Buffered);
}

}  // namespace kovane::video
