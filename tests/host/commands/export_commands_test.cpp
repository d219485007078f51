#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/registry.h"
#include "host/core/test_core.h"

namespace kovane::commands {
namespace {

using nlohmann::json;

// The export commands read and check their requests' edit documents before anything else; the
// exports themselves are not built yet, so a request that passes gets the not-built answer.
class ExportCommands : public ::testing::Test {
 protected:
  ExportCommands() {
    t.sql(
        "INSERT INTO recordings (id, file_path, title, duration, created_at, updated_at, status) "
        "VALUES ('rec-1', '/library/rec-1.mp4', 'One', 10, 't', 't', 'completed')");
  }

  json rejection(const std::string& name, json args) {
    Call call(name, std::move(args), t.core);
    auto result = runtime::block_on(find_command(name)->handler(call));
    EXPECT_FALSE(result.has_value());
    return result ? json() : json::parse(result.error().json_text);
  }

  testing::TestCore t;
};

json request(json edits, const char* recording = "rec-1") {
  return {{"recording_id", recording}, {"preset", "1080p"}, {"container", "mp4"}, {"mute", false}, {"edits", edits}};
}
json project(json edits, const char* recording = "rec-1") {
  return {{"project_id", "p"},
          {"container", "mp4"},
          {"preset", "1080p"},
          {"clips", json::array({{{"kind", "image"}, {"path", "/still.png"}, {"duration", 2}},
                                 {{"kind", "recording"}, {"recording_id", recording}, {"edits", edits}}})}};
}

TEST_F(ExportCommands, RefuseABadDocumentBeforeAnythingElse) {
  const json not_built = {{"code", "NotSupported"},
                          {"message", "Exporting and projects is not available in this build of kovane capture yet."}};
  const json bad_speed = {{"code", "InvalidRequest"}, {"message", "Speed must be between 0.25\u00d7 and 4\u00d7."}};
  struct Case {
    const char* name;
    const char* command;
    json args;
    json answer;
  };
  const Case cases[] = {
      {"missing request", "start_export", json::object(),
       "invalid args `request` for command `start_export`: command start_export missing required key request"},
      {"unreadable edits",
       "start_export",
       {{"request", request({{"cuts", nullptr}})}},
       "invalid args `request` for command `start_export`: invalid type: null, expected a sequence"},
      {"checked against the recording", "start_export", {{"request", request({{"speed", 9}})}}, bad_speed},
      {"trim outside the recording",
       "start_export",
       {{"request",
         [] {
           auto r = request(json::object());
           r["trim_start_seconds"] = 12;
           return r;
         }()}},
       json{{"code", "InvalidRequest"}, {"message", "The trim start is outside the recording."}}},
      {"a good document", "start_export", {{"request", request({{"speed", 2}})}}, not_built},
      {"a recording the library does not hold",
       "start_export",
       {{"request", request({{"speed", 9}}, "other")}},
       not_built},
      {"frame without its time",
       "export_frame",
       {{"request", request(json::object())}},
       "invalid args `at_seconds` for command `export_frame`: command export_frame missing required key at_seconds"},
      {"frame with a bad document",
       "export_frame",
       {{"request", request({{"speed", 9}})}, {"at_seconds", 1}},
       bad_speed},
      {"project clip unreadable",
       "start_project_export",
       {{"request", project({{"zooms", {1}}})}},
       "invalid args `request` for command `start_project_export`: invalid type: integer `1`, expected struct "
       "ZoomSegment"},
      {"project take checked", "start_project_export", {{"request", project({{"speed", 9}})}}, bad_speed},
      {"project passes", "start_project_export", {{"request", project(json::object())}}, not_built},
      {"project frame take checked",
       "export_project_frame",
       {{"request", project({{"volume", 2}})}, {"at_seconds", 0}},
       json{{"code", "InvalidRequest"}, {"message", "Volume must be between 0% and 100%."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rejection(c.command, c.args), c.answer);
  }
}

}  // namespace
}  // namespace kovane::commands
