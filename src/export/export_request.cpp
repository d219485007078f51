/*
 * Turns the JSON of the two export requests into typed structs by running the shared record reader
 * over a table of member names and setters. Each parse function fills a local request and hands
 * back either all of it or the reader's message, so a partly read request never reaches a caller.
 * Both tables send `subtitles` through one wrapper that takes null as no files.
 */
#include "export/export_request.h"

#include "video/json_reader.h"

namespace kovane::exports {
namespace {

using namespace video::reading;

// Null means no subtitle files here; the subtitle reader itself refuses null.
Status read_subtitles(const json& v, Route route, video::SubtitleFiles& out) {
  if (v.is_null()) {
    out = {};
    return {};
  }
  return read_value(v, route, out);
}

// Fits the wrapper to a table entry of either request: R needs nothing but a `subtitles` member of
// the right type.
template <class R>
Status subtitles_member(const json& v, Route route, R& out) {
  return read_subtitles(v, route, out.subtitles);
}

// A new member needs an entry here and a new count in both the template argument and the text; the
// compiler does not compare the text with the list.
constexpr RecordRules<ExportRequest, 10> kExportRequest{
    "struct ExportRequest",
    "struct ExportRequest with 10 elements",
    4,
    {{{"recording_id", true, member<&ExportRequest::recording_id>},
      {"preset", true, member<&ExportRequest::preset>},
      {"container", true, member<&ExportRequest::container>},
      {"mute", true, member<&ExportRequest::mute>},
      {"trim_start_seconds", false, member<&ExportRequest::trim_start_seconds>},
      {"trim_end_seconds", false, member<&ExportRequest::trim_end_seconds>},
      {"edits", false, member<&ExportRequest::edits>},
      {"target_size_mb", false, member<&ExportRequest::target_size_mb>},
      {"subtitles", false, subtitles_member<ExportRequest>},
      {"output_path", false, member<&ExportRequest::output_path>}}}};

constexpr RecordRules<ProjectExportRequest, 7> kProjectExportRequest{
    "struct ProjectExportRequest",
    "struct ProjectExportRequest with 7 elements",
    5,
    {{{"project_id", true, member<&ProjectExportRequest::project_id>},
      {"container", true, member<&ProjectExportRequest::container>},
      {"preset", true, member<&ProjectExportRequest::preset>},
      {"target_size_mb", false, member<&ProjectExportRequest::target_size_mb>},
      {"clips", true, member<&ProjectExportRequest::clips>},
      {"music", false, member<&ProjectExportRequest::music>},
      {"subtitles", false, subtitles_member<ProjectExportRequest>}}}};

}  // namespace

std::expected<ExportRequest, std::string> parse_export_request_value(const nlohmann::json& value) {
  ExportRequest request;
  // What was read before the failure is dropped with `request`; only the reader's text goes out.
  if (auto done = read_record(value, Route::Value, kExportRequest, request); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return request;
}

std::expected<ProjectExportRequest, std::string> parse_project_export_request_value(const nlohmann::json& value) {
  ProjectExportRequest request;
  if (auto done = read_record(value, Route::Value, kProjectExportRequest, request); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return request;
}

}  // namespace kovane::exports
