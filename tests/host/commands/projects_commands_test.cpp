/*
 * Runs the project commands from saving and listing to export, through the same registry lookup
 * and handlers, against a test core with its own database, folders and settings. Tests build a
 * document from small JSON helpers, save it, and pass the new id to later commands. Besides the
 * answers they watch two side channels: the calls recorded by the native layer and the events sent
 * to the host. A refusal counts as clean only when both stay empty of what a success would have
 * left there.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/core/test_core.h"
#include "host/database/log_capture.h"
#include "host/support/native_exports.h"
#include "native/claimed_pictures.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Projects over a library of two recordings (A of 10 s, B of 6 s) and one still chosen into the
// media folder; the native layer records its calls and starts every export it is asked for.
class ProjectCommands : public ::testing::Test {
 protected:
  // The files must exist because the rows point at them, but their content is a placeholder and
  // cannot be decoded. Both recordings have audio_enabled set, so a project over them is silent
  // only if its takes are muted. The export folder is set in the settings, and the expected output
  // paths are built from it.
  ProjectCommands() {
    fs::create_directories(t.tree / "Movies");
    for (const auto& [id, seconds] : {std::pair{"rec-a", 10}, std::pair{"rec-b", 6}}) {
      const fs::path file = t.tree / "Movies" / (std::string(id) + ".mp4");
      std::ofstream(file) << "movie";
      t.sql(
          fmt::format("INSERT INTO recordings (id, file_path, title, duration, created_at, updated_at, status, "
                      "audio_enabled, thumbnail_path) VALUES ('{}', '{}', 'Take {}', {}, 't', 't', 'completed', 1, "
                      "'/thumbs/{}.jpg')",
                      id, file.string(), id, seconds, id));
    }
    std::ofstream(still) << "png";
    t.edit_settings([&](settings::Settings& s) { s.storage.recordings_dir = (t.tree / "Exports").string(); });
  }

  // Success and failure both come back as plain JSON, so one EXPECT_EQ can compare either. A
  // failure is usually an object with code and message, but arguments that do not parse give a
  // bare string. The name has to be a registered command, as the lookup's result is used directly.
  // The call is run to its end before this returns.
  json answer(const std::string& name, json args) {
    Call call(name, args, t.core, args.dump());
    auto result = runtime::block_on(find_command(name)->handler(call));
    return result ? json::parse(result_text(*result)) : json::parse(result.error().json_text);
  }
  static json error(const char* code, const std::string& message) { return {{"code", code}, {"message", message}}; }
  // id names the clip within the project and must differ from clip to clip; recording names the
  // library row and may repeat.
  static json take(const char* id, const char* recording) {
    return {{"kind", "recording"}, {"id", id}, {"recording_id", recording}};
  }
  json picture(const char* id, double duration = 2) const {
    return {{"kind", "image"}, {"id", id}, {"path", still.string()}, {"duration", duration}};
  }
  static json document(json clips, int version = 1) { return {{"version", version}, {"clips", std::move(clips)}}; }
  // A null id creates a project, an existing id overwrites that one. The answer may be an error,
  // so callers that go on to read "id" depend on the save having succeeded. The title also becomes
  // the file name of an export.
  json save(json doc, const std::string& title = "Demo", json id = nullptr) {
    return answer("save_project", {{"id", id}, {"title", title}, {"document", std::move(doc)}});
  }

  // t has to stay above still: members are initialised in declaration order, and still reads its
  // folder from t.core.
  kovane::testing::TestCore t;
  fs::path still = t.core->paths.media_dir / "still.png";
};

TEST_F(ProjectCommands, SaveChecksTheDocumentInOrderAndStoresNothingRefused) {
  json fifty = json::array(), fiftyOne = json::array();
  // The first 50 takes go to fifty and only t50 to fiftyOne. Putting fifty in front of it gives t0
  // to t50, all with different ids, so the list breaks the count rule and not the one on repeated
  // ids.
  for (int i = 0; i < 51; ++i) (i < 50 ? fifty : fiftyOne).push_back(take(("t" + std::to_string(i)).c_str(), "rec-a"));
  fiftyOne.insert(fiftyOne.begin(), fifty.begin(), fifty.end());
  const std::string limit(120, 'x');
  struct Case {
    const char* name;
    json args;
    json answer;  // an error; an object with "id": saved
  };
  // Rows with two faults fix the order of the checks. Version 2 with no clips is answered by the
  // version, and a still of 0.49 s with a relative path by its duration; at 1 s the same path is
  // what gets refused. The still outside the media folder is an existing file with an absolute
  // path, so only its place can be at fault. The last row never becomes a document, and its answer
  // is a bare string.
  const Case cases[] = {
      {"bad id",
       {{"id", "a b"}, {"title", "T"}, {"document", document({take("t", "rec-a")})}},
       error("InvalidRequest", "Invalid identifier.")},
      {"empty title",
       {{"id", nullptr}, {"title", "   "}, {"document", document({take("t", "rec-a")})}},
       error("InvalidRequest", "A project needs a name of 1\u2013120 characters.")},
      {"a tab in the title",
       {{"id", nullptr}, {"title", "A\tB"}, {"document", document({take("t", "rec-a")})}},
       error("InvalidRequest", "A project needs a name of 1\u2013120 characters.")},
      {"121 characters",
       {{"id", nullptr}, {"title", limit + "y"}, {"document", document({take("t", "rec-a")})}},
       error("InvalidRequest", "A project needs a name of 1\u2013120 characters.")},
      {"a newer version before the count",
       {{"id", nullptr}, {"title", "T"}, {"document", document(json::array(), 2)}},
       error("InvalidRequest", "This project was made by a newer version of kovane capture.")},
      {"no clips",
       {{"id", nullptr}, {"title", "T"}, {"document", document(json::array())}},
       error("InvalidRequest", "A project holds 1\u201350 clips.")},
      {"51 clips",
       {{"id", nullptr}, {"title", "T"}, {"document", document(fiftyOne)}},
       error("InvalidRequest", "A project holds 1\u201350 clips.")},
      {"a short still before its path",
       {{"id", nullptr},
        {"title", "T"},
        {"document", document({{{"kind", "image"}, {"id", "s"}, {"path", "rel"}, {"duration", 0.49}}})}},
       error("InvalidRequest", "A still is shown for 0.5 to 60 seconds.")},
      {"a relative still",
       {{"id", nullptr},
        {"title", "T"},
        {"document", document({{{"kind", "image"}, {"id", "s"}, {"path", "rel"}, {"duration", 1}}})}},
       error("InvalidRequest", "Choose the still again.")},
      {"repeated clip ids",
       {{"id", nullptr}, {"title", "T"}, {"document", document({take("t", "rec-a"), take("t", "rec-b")})}},
       error("InvalidRequest", "Each clip in a project needs its own id.")},
      {"a recording the library lacks",
       {{"id", nullptr}, {"title", "T"}, {"document", document({take("t", "gone")})}},
       error("NotFound", "The item could not be found.")},
      {"a still outside the media folder",
       {{"id", nullptr},
        {"title", "T"},
        {"document", document({{{"kind", "image"},
                                {"id", "s"},
                                {"path", (t.tree / "Movies" / "rec-a.mp4").string()},
                                {"duration", 1}}})}},
       error("InvalidPath", "The still must be chosen in kovane capture.")},
      {"an unknown project",
       {{"id", "nope"}, {"title", "T"}, {"document", document({take("t", "rec-a")})}},
       error("NotFound", "The project could not be found.")},
      {"a document of the wrong shape",
       {{"id", nullptr}, {"title", "T"}, {"document", {{"version", 1}, {"clips", {{{"kind", "video"}, {"id", "v"}}}}}}},
       "invalid args `document` for command `save_project`: unknown variant `video`, expected `recording` or `image`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer("save_project", c.args), c.answer);
  }
  // Not one of the refused saves may leave a row behind or tell the host that the library changed.
  EXPECT_EQ(answer("list_projects", json::object()), json::array());
  EXPECT_TRUE(t.host->events_named("library://changed").empty());

  // The title is trimmed before it is measured: 123 characters with the spaces, 120 without, which
  // is the longest allowed. Fifty clips is likewise the largest count accepted.
  const json fiftyClips = save(document(fifty), "  " + limit + " ");
  EXPECT_EQ(fiftyClips["title"], limit);
  EXPECT_EQ(fiftyClips["document"]["clips"].size(), 50u);
}

TEST_F(ProjectCommands, SavedProjectsAreListedOpenedReSavedAndDeleted) {
  // 0.5 and 60 seconds are the two ends of the range for a still, and both are allowed. The same
  // recording is used by two clips on purpose, for the checks on usage and on missing items below.
  const json saved = save(document({take("t1", "rec-b"), picture("s1", 0.5), take("t2", "rec-b"), picture("s2", 60)}));
  ASSERT_TRUE(saved.contains("id")) << saved;
  const std::string id = saved["id"];
  EXPECT_EQ(saved["missing_recordings"], json::array());
  EXPECT_EQ(answer("get_project", {{"id", id}}), saved);
  // Two clips use rec-b, yet the project is named once.
  EXPECT_EQ(answer("projects_using_recording", {{"recording_id", "rec-b"}}), (json{{{"id", id}, {"title", "Demo"}}}));
  EXPECT_EQ(answer("projects_using_recording", {{"recording_id", "rec-a"}}), json::array());

  // Its recording and still go: the project still opens and may be saved again as it is, but
  // nothing missing may be added.
  t.sql("DELETE FROM recordings WHERE id = 'rec-b'");
  fs::remove(still);
  const json listed = answer("list_projects", json::object());
  ASSERT_EQ(listed.size(), 1u);
  // The count comes from the saved document, so all four clips still count although none of them
  // has its source any more. The thumbnail belonged to the deleted recording and is null.
  EXPECT_EQ(listed[0]["clip_count"], 4);
  EXPECT_EQ(listed[0]["missing"], true);
  EXPECT_EQ(listed[0]["thumbnail_path"], nullptr);
  const json opened = answer("get_project", {{"id", id}});
  // A missing recording is reported once however many clips use it, whereas a missing still is
  // reported once for each clip, here twice with the same path.
  EXPECT_EQ(opened["missing_recordings"], json{"rec-b"});
  EXPECT_EQ(opened["missing_images"], (json{still.string(), still.string()}));
  // Saving over an existing id changes the title and keeps the creation time. It passes although
  // rec-b and the still are gone, because the stored document already held them.
  const json again = save(opened["document"], "Demo 2", id);
  EXPECT_EQ(again["title"], "Demo 2");
  EXPECT_EQ(again["created_at"], saved["created_at"]);
  json more = opened["document"];
  // rec-c was never in the library and is new to this project, so it gets no such allowance and
  // the whole save is refused.
  more["clips"].push_back(take("t3", "rec-c"));
  EXPECT_EQ(save(more, "Demo", id), error("NotFound", "The item could not be found."));

  EXPECT_EQ(answer("delete_project", {{"id", id}}), nullptr);
  EXPECT_EQ(answer("delete_project", {{"id", id}}), error("NotFound", "The project could not be found."));
  const auto changes = t.host->events_named("library://changed");
  // The refused save and the second delete send no event; otherwise there would be five.
  ASSERT_EQ(changes.size(), 3u);  // two saves and one delete
  EXPECT_EQ(changes.back().payload, (json{{"kind", "projects"}}));
}

TEST_F(ProjectCommands, AnUnreadableProjectIsListedAsMissingNotAFailedList) {
  // Must be in place before the list is read, or the lines logged about the two bad rows would be
  // missed.
  kovane::testing::LogCapture log;
  save(document({take("t1", "rec-a")}), "Good");
  t.sql(
      "INSERT INTO projects VALUES ('broken', 'Broken', '{\"version\":1}', 't', 't'), "
      "('blob', 'Blob', x'2a', 't', 't')");
  // One bad row has JSON without clips, the other a blob in place of text. Neither may cost the
  // user the rest of the list, so each gets an entry with no clips that is marked missing.
  const json listed = answer("list_projects", json::object());
  ASSERT_EQ(listed.size(), 3u);
  // Entries are told apart by title, so the test does not depend on the order of the list.
  for (const auto& entry : listed) {
    if (entry["title"] == "Good") {
      EXPECT_EQ(entry["thumbnail_path"], "/thumbs/rec-a.jpg");
      EXPECT_EQ(entry["missing"], false);
    } else {
      EXPECT_EQ(entry["missing"], true) << entry;
      EXPECT_EQ(entry["clip_count"], 0);
    }
  }
  // Opening has to fail, as there is no document to show, but deleting works without reading it.
  // That leaves a way to get rid of the entry.
  EXPECT_EQ(answer("get_project", {{"id", "broken"}}), error("Database", "This project couldn't be read."));
  EXPECT_EQ(answer("delete_project", {{"id", "broken"}}), nullptr);
  EXPECT_FALSE(log.lines().empty());
}

TEST_F(ProjectCommands, AProjectExportResolvesItsClipsForTheSequence) {
  const std::string id = save(document({take("t1", "rec-a"), picture("s1"), take("t2", "rec-b")}))["id"];
  // The request asks for an SRT file, and subtitles are refused while captions are off.
  t.edit_settings([](settings::Settings& s) { s.on_device.captions = true; });
  const json frame = {
      {"background", {{"kind", "solid"}, {"color", "#112233"}}}, {"padding", 0.1}, {"radius", 0}, {"shadow", 0}};
  // rec-a ends at 4 of its 10 s, the still lasts 2 s, and rec-b loses the second from 1 to 2 and
  // keeps 5 of its 6 s. The captions sit in takes on both sides of the still.
  json request = {
      {"project_id", id},
      {"container", "mp4"},
      {"preset", "1080p"},
      {"subtitles", {{"srt", true}}},
      {"clips",
       {{{"kind", "recording"},
         {"recording_id", "rec-a"},
         {"trim_end_seconds", 4},
         {"edits", {{"frame", frame}, {"captions", {{"segments", {{{"start", 1}, {"end", 2}, {"text", "One"}}}}}}}}},
        {{"kind", "image"}, {"path", still.string()}, {"duration", 2}},
        {{"kind", "recording"},
         {"recording_id", "rec-b"},
         {"mute", true},
         {"edits",
          {{"cuts", {{{"start", 1}, {"end", 2}}}},
           {"fades", {{"cut_fade", 0.3}}},
           {"captions", {{"segments", {{{"start", 3}, {"end", 4}, {"text", "Two"}}}}}}}}}}}};
  const json job = answer("start_project_export", {{"request", request}});
  ASSERT_EQ(job.value("state", ""), "running") << job;
  // A project's job carries the project id in recording_id.
  EXPECT_EQ(job["recording_id"], id);
  EXPECT_EQ(job["output_path"], (t.tree / "Exports" / "Demo.mp4").string());
  const json sent = t.native->calls_of("export_sequence").back().params;
  EXPECT_EQ(sent["job_id"], job["id"]);
  ASSERT_EQ(sent["clips"].size(), 3u);
  // The frame moves from the first take to the sequence as a whole, and the take's own copy is
  // null so that it is not given twice.
  EXPECT_EQ(sent["frame"]["background"]["color"], "#112233");  // the first take's, for all
  EXPECT_EQ(sent["clips"][0]["edits"]["frame"], nullptr);
  // The path is sent in canonical form, so the expected one needs fs::canonical too: a temporary
  // folder reached through a symlink would not compare equal otherwise. The request names no fit,
  // and "fill" is put in.
  EXPECT_EQ(sent["clips"][1],
            (json{{"kind", "image"}, {"path", fs::canonical(still).string()}, {"duration", 2}, {"fit", "fill"}}));
  EXPECT_EQ(sent["clips"][2]["mute"], true);
  EXPECT_EQ(sent["clips"][2]["edits"]["fades"]["cut_fade"], 0.3);  // kept where the clips meet
  EXPECT_EQ(sent["music"], nullptr);
  EXPECT_EQ(sent["target"], nullptr);

  // The project is 4 s + 2 s + 5 s long; a frame past its end is refused, one inside written.
  EXPECT_EQ(answer("export_project_frame", {{"request", request}, {"at_seconds", 11}}),
            error("InvalidRequest", "Move the playhead inside the project to export a frame."));
  // 0 is inside the project, while 11, exactly its length, was already past the end: the
  // playhead's range excludes the last instant.
  EXPECT_EQ(answer("export_project_frame", {{"request", request}, {"at_seconds", 0}}),
            (t.tree / "Exports" / "Demo (Frame 00m00.0s).png").string());
}

TEST_F(ProjectCommands, ProjectExportsAreRefusedBeforeAnythingStarts) {
  const std::string id = save(document({take("t1", "rec-a")}))["id"];
  // Starts from a request that would be accepted and replaces top-level keys only. A "clips"
  // change therefore swaps the whole list, and each row differs from a good request just where it
  // says so.
  auto request = [&](json changes) {
    json r = {{"project_id", id},
              {"container", "mp4"},
              {"preset", "1080p"},
              {"clips", {{{"kind", "recording"}, {"recording_id", "rec-a"}}}}};
    r.update(changes);
    return json{{"request", r}};
  };
  const json only_still = {{{"kind", "image"}, {"path", still.string()}, {"duration", 2}}};
  struct Case {
    const char* name;
    json args;
    json answer;
  };
  // A GIF with a 10 MB target breaks only the rule that sizes are for video; at 0.5 MB it breaks
  // the range as well, and the range answers first. 60.01 is just over the longest still. The
  // subtitles row relies on captions being off unless a test turns them on.
  const Case cases[] = {
      {"unknown project", request({{"project_id", "nope"}}), error("NotFound", "The project could not be found.")},
      {"no clips", request({{"clips", json::array()}}), error("InvalidRequest", "A project holds 1\u201350 clips.")},
      {"a still too long", request({{"clips", {{{"kind", "image"}, {"path", still.string()}, {"duration", 60.01}}}}}),
       error("InvalidRequest", "A still is shown for 0.5 to 60 seconds.")},
      {"only stills", request({{"clips", only_still}}),
       error("InvalidRequest", "A project needs at least one recording.")},
      {"a deleted take", request({{"clips", {{{"kind", "recording"}, {"recording_id", "gone"}}}}}),
       error("NotFound", "A take in this project was deleted from the library. Remove it from the project to export.")},
      {"a copy", request({{"preset", "passthrough"}}),
       error("InvalidRequest",
             "A project is always re-encoded, so it can't use Original quality. Choose another quality.")},
      {"nothing to hear",
       request(
           {{"preset", "audio_only"}, {"clips", {{{"kind", "recording"}, {"recording_id", "rec-a"}, {"mute", true}}}}}),
       error("InvalidRequest",
             "This project has no sound to export: every take is muted or silent and there is no "
             "music. Add music, or unmute a take.")},
      {"a size for a GIF", request({{"preset", "gif"}, {"target_size_mb", 10}}),
       error("InvalidRequest", "A target size applies to video exports only.")},
      {"a size out of range first", request({{"preset", "gif"}, {"target_size_mb", 0.5}}),
       error("InvalidRequest", "A target size must be between 1 MB and 4 GB.")},
      {"subtitles without captions", request({{"subtitles", {{"vtt", true}}}}),
       error("InvalidState",
             "Captions are off. Turn on Captions in Settings \u203a Privacy \u203a On-device features "
             "\u2014 they run on this computer only.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer("start_project_export", c.args), c.answer);
  }
  // Neither a native export nor a job update may come out of a refused request, or the user would
  // see a job that never ran.
  EXPECT_TRUE(t.native->calls_of("export_sequence").empty());
  EXPECT_TRUE(t.host->events_named("export://updated").empty());
}

TEST_F(ProjectCommands, AProjectsBackgroundImageThatCannotBeReadIsRefusedBeforeAnythingStarts) {
  auto native =
      std::make_shared<kovane::testing::ForwardingInvoker>(std::set<std::string, std::less<>>{"check_picture"});
  t.native = native;
  // Both pointers have to change. Commands are handed t.core and take the native layer from there,
  // while t.native is the fixture's own handle and should name the same object.
  t.core->native = native;
  const std::string id = save(document({take("t1", "rec-a")}))["id"];
  // The local variable native does not hide the namespace here, since only namespaces and types
  // are considered before "::".
  const auto files = native::testing::writePictureFiles(t.core->paths.media_dir);
  // The first take's frame is the project's.
  const auto request = [&](const fs::path& image) {
    const json frame = {
        {"background", {{"kind", "image"}, {"path", image.string()}}}, {"padding", 0.1}, {"radius", 0}, {"shadow", 0}};
    return json{{"project_id", id},
                {"container", "mp4"},
                {"preset", "1080p"},
                {"clips", {{{"kind", "recording"}, {"recording_id", "rec-a"}, {"edits", {{"frame", frame}}}}}}};
  };
  const json refused = error("InvalidRequest", "The background image couldn't be read. Choose it again.");
  // Starting an export and writing a single frame must give the same refusal, so each file goes
  // through both commands.
  for (const auto& file : files.unreadable) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(answer("start_project_export", {{"request", request(file)}}), refused);
    EXPECT_EQ(answer("export_project_frame", {{"request", request(file)}, {"at_seconds", 1}}), refused);
  }
  EXPECT_TRUE(native->calls_of("export_sequence").empty());
  EXPECT_TRUE(native->calls_of("export_sequence_frame").empty());
  EXPECT_TRUE(t.host->events_named("export://updated").empty());
  // The same request with a readable image runs, which shows that the refusals above came from the
  // picture and not from the rest of the request.
  EXPECT_EQ(answer("start_project_export", {{"request", request(files.whole)}}).value("state", ""), "running");
}

TEST_F(ProjectCommands, AStillThatCannotBeReadIsRefusedByItsNameBeforeAnythingStarts) {
  auto native =
      std::make_shared<kovane::testing::ForwardingInvoker>(std::set<std::string, std::less<>>{"check_picture"});
  t.native = native;
  t.core->native = native;
  const fs::path media = t.core->paths.media_dir;
  const auto files = native::testing::writePictureFiles(media);
  // Both files are made to claim 20000 by 20000, or 400 million pixels, and must be refused just
  // like a file that is cut short.
  native::testing::writeFile(media / "claims.tiff", native::testing::tiffClaiming(20000, 20000));
  native::testing::writeFile(media / "claims.webp", native::testing::webpClaiming(20000, 20000));
  struct Case {
    fs::path path;
    std::string name;   // the still's name in the project; empty: none
    std::string shown;  // the name the refusal gives it
  };
  // The refusal shows the name saved with the clip, letter case included, even where it differs
  // from the file's. With an empty name it falls back to the file name, as for claims.webp.
  const Case cases[] = {
      {media / "cut.png", "Holiday.png", "Holiday.png"},
      {media / "claims.png", "Huge.PNG", "Huge.PNG"},
      {media / "claims.tiff", "Scan.tif", "Scan.tif"},
      {media / "claims.webp", "", "claims.webp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    json named = {{"kind", "image"}, {"id", "s"}, {"path", c.path.string()}, {"name", c.name}, {"duration", 2}};
    // Saving succeeds although the picture cannot be read: that is checked only on export. Were
    // the save refused, there would be no id and the conversion to a string would throw.
    const std::string id = save(document({take("t1", "rec-a"), named}))["id"];
    // The still is sent here without its name, so the one in the refusal can only come from the
    // saved project.
    const json request = {{"project_id", id},
                          {"container", "mp4"},
                          {"preset", "1080p"},
                          {"clips",
                           {{{"kind", "recording"}, {"recording_id", "rec-a"}},
                            {{"kind", "image"}, {"path", c.path.string()}, {"duration", 2}}}}};
    const json refused =
        error("InvalidRequest", "The still \u201c" + c.shown + "\u201d couldn't be read. Choose it again.");
    EXPECT_EQ(answer("start_project_export", {{"request", request}}), refused);
    EXPECT_EQ(answer("export_project_frame", {{"request", request}, {"at_seconds", 1}}), refused);
  }
  EXPECT_TRUE(native->calls_of("export_sequence").empty());
  EXPECT_TRUE(native->calls_of("export_sequence_frame").empty());
  EXPECT_TRUE(t.host->events_named("export://updated").empty());
  // No partial output may be left under the name the export would have used.
  EXPECT_FALSE(fs::exists(t.tree / "Exports" / "Demo.mp4"));
  // A still read whole passes on to the export.
  const std::string id = save(document({take("t1", "rec-a"), picture("s1")}))["id"];
  // The project was saved with another still than the one sent here. The export goes by the clips
  // in the request, which need not match the saved document.
  const json whole = {{"project_id", id},
                      {"container", "mp4"},
                      {"preset", "1080p"},
                      {"clips",
                       {{{"kind", "recording"}, {"recording_id", "rec-a"}},
                        {{"kind", "image"}, {"path", files.whole.string()}, {"duration", 2}}}}};
  EXPECT_EQ(answer("start_project_export", {{"request", whole}}).value("state", ""), "running");
}

}  // namespace
}  // namespace kovane::commands
