// Exports rendered for real through the host core: what the renderer left out of a finished
// export reaches the job's warning, before the subtitle files' own, and a plain export has none.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/core/test_core.h"
#include "host/support/native_exports.h"
#include "support/pace.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Shared by two cases: alone as the whole warning, and as the first part of a longer one.
constexpr const char* kNoCursor = "The cursor track couldn't be read, so the cursor was not drawn.";

class RenderWarnings : public ::testing::Test {
 protected:
  RenderWarnings() {
    // The real export and probe have to be in place before a command runs. The member initialisers
    // are done by now, so `native` and `folder` are ready to use.
    t.core->native = native;
    fs::create_directories(folder);
    // One second of test picture, 160x120 at 15 frames a second, with a tone as its sound. ffmpeg
    // must be on the PATH.
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=160x120:r=15:d=1 "
        "-f lavfi -i sine=d=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" +
        (folder / "clip.mp4").string() + "'";
    // An ASSERT can't be used in a constructor, since it returns from the function, so a failed
    // ffmpeg is only recorded here.
    EXPECT_EQ(std::system(make.c_str()), 0);
    t.edit_settings([](settings::Settings& s) { s.on_device.captions = true; });
  }

  // A recording of the clip titled `title`, whose cursor track was deleted after it was recorded.
  void add_recording(const std::string& title) {
    // Each title gets its own copy of the clip, because the export's name is built from it and the
    // cases share one folder.
    const fs::path file = folder / (title + ".mp4");
    fs::copy_file(folder / "clip.mp4", file);
    // The cursor track's path is stored but no such file is written, which is what makes the
    // renderer report it as unreadable.
    t.sql(
        "INSERT INTO recordings (id, file_path, title, duration, width, height, created_at, updated_at, status, "
        "audio_enabled, cursor_track_path) VALUES ('" +
        title + "', '" + file.string() + "', '" + title + "', 1, 160, 120, 't', 't', 'completed', 1, '" +
        (folder / (title + ".cursor.jsonl")).string() + "')");
  }

  // Success and error both come back as JSON, so a refused command shows its error text in the
  // caller's assertion.
  json answer(const std::string& name, json args) {
    Call call(name, std::move(args), t.core);
    auto result = runtime::block_on(find_command(name)->handler(call));
    return result ? json::parse(result_text(*result)) : json::parse(result.error().json_text);
  }

  // The job's last "export://updated" once it has ended.
  json ended(const std::string& id) {
    json last;
    // The export reports from elsewhere while this polls every 10 milliseconds. Later events
    // replace earlier ones, so the payload returned is the newest. After 60 seconds it is whatever
    // was seen last, which may still be running or null.
    kovane::testing::wait_until(
        [&] {
          for (const auto& e : t.host->events_named("export://updated")) {
            if (e.payload["id"] == id) last = e.payload;
          }
          return !last.is_null() && last["state"] != "running";
        },
        std::chrono::seconds(60), std::chrono::milliseconds(10));
    return last;
  }

  // Declared first because `events` and `folder` are initialised from it, and so destroyed last,
  // after both.
  kovane::testing::TestCore t;
  std::shared_ptr<kovane::testing::ForwardingInvoker> native = std::make_shared<kovane::testing::ForwardingInvoker>(
      std::set<std::string, std::less<>>{"export_video", "probe_media"});
  kovane::testing::NativeExportEvents events{t.core};
  fs::path folder = t.tree / "Movies";
};

TEST_F(RenderWarnings, WhatTheRenderLeftOutIsTheCompletedJobsWarning) {
  const json cursor = {{"draw", true}, {"smoothing", 0}};
  const json captions = {{"segments", {{{"start", 0.2}, {"end", 0.8}, {"text", "Hi"}}}}};
  struct Case {
    const char* title;
    json edits;
    json subtitles;
    json warning;  // null: no "warning" key
  };
  // "Plain" has the same missing track as the others but doesn't ask for the cursor, so nothing is
  // left out and nothing is said. "Both" joins the two sentences with a space, the renderer's
  // first.
  const Case cases[] = {
      {"Plain", json::object(), nullptr, nullptr},
      {"Cursor", {{"cursor", cursor}}, nullptr, kNoCursor},
      {"Both",
       {{"cursor", cursor}, {"captions", captions}},
       {{"srt", true}},
       std::string(kNoCursor) +
           " The video was exported, but its subtitle file wasn't saved: Both (Edited).srt already exists, so it "
           "wasn't replaced."},
  };
  // Has to be there before the third export ends, so that its subtitle file finds the name taken.
  std::ofstream(folder / "Both (Edited).srt") << "mine";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    add_recording(c.title);
    json request = {
        {"recording_id", c.title}, {"preset", "small"}, {"container", "mp4"}, {"mute", false}, {"edits", c.edits}};
    if (!c.subtitles.is_null()) request["subtitles"] = c.subtitles;
    const json started = answer("start_export", {{"request", request}});
    ASSERT_EQ(started.value("state", ""), "running") << started;
    // What the render leaves out isn't known yet when the job starts.
    EXPECT_FALSE(started.contains("warning"));

    const json job = ended(started["id"]);
    ASSERT_EQ(job.value("state", ""), "completed") << job;
    EXPECT_TRUE(fs::exists(folder / (std::string(c.title) + " (Edited).mp4")));
    json listed;
    for (const auto& each : answer("list_export_jobs", json::object())) {
      if (each["id"] == started["id"]) listed = each;
    }
    ASSERT_FALSE(listed.is_null());
    // The event's payload and the listed job alike.
    for (const json& seen : {job, listed}) {
      if (c.warning.is_null()) {
        // Without a warning the key is absent altogether, not null or an empty text.
        EXPECT_FALSE(seen.contains("warning")) << seen;
      } else {
        EXPECT_EQ(seen.value("warning", json()), c.warning);
      }
    }
  }
}

}  // namespace
}  // namespace kovane::commands
