#include "keystrokes/rebuild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "export/internal_export.h"
#include "export/native_events.h"
#include "host/core/test_core.h"
#include "keystrokes/bake.h"

namespace kovane::keystrokes::bake {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in for the native renderer, whose real renders need real media: the export writes
// "drawn over {input}" and reports it finished; `fail` makes it report a failure instead.
class StandInRenderer : public testing::RecordingInvoker {
 public:
  explicit StandInRenderer(std::weak_ptr<Core> core) : core_(std::move(core)) {}
  AppResult<json> invoke(std::string_view method, const json& params) const override {
    auto recorded = testing::RecordingInvoker::invoke(method, params);
    if (method != "export_video") return recorded;
    const std::string output = params["output_path"];
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a render takes a while
    std::string event = "export_failed";
    json data = {{"job_id", params["job_id"]}, {"code", "ExportFailed"}, {"message", "no room"}};
    if (!fail) {
      const std::string content = "drawn over " + read_file(params["input_path"].get<std::string>());
      write_file(output, content);
      event = "export_finished";
      data = {{"job_id", params["job_id"]}, {"output_path", output}, {"file_size", content.size()}};
    } else {
      write_file(output, "half");
    }
    exports::handle_native_event(core_.lock(), native::NativeEvent{event, data});
    return json(nullptr);
  }
  bool fail = false;

 private:
  std::weak_ptr<Core> core_;
};

class Rebuild : public ::testing::Test {
 protected:
  Rebuild() {
    t.core->native = native;
    for (const auto* dir : {&t.core->paths.keystroke_tracks_dir, &t.core->paths.clean_captures_dir}) {
      fs::create_directories(*dir);
    }
    fs::create_directories(t.tree / "Movies");
    write_file(track, "{\"t\":1,\"id\":3,\"k\":\"A\"}\n{\"t\":2,\"id\":5,\"k\":\"B\"}\n");
  }

  // A recording showing the track's labels, with `hidden` hidden and `baked` drawn.
  fs::path add_recording(const std::string& id, const std::string& name, const std::string& hidden = "[]",
                         const std::string& baked = "null") {
    const fs::path file = t.tree / "Movies" / name;
    write_file(file, "capture");
    t.sql("INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, keystroke_track) VALUES ('" +
          id + "', '" + file.string() + "', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', " +
          "'completed', '{\"path\":\"" + track.string() + "\",\"shown\":true,\"hidden\":" + hidden +
          ",\"baked\":" + baked + "}')");
    return file;
  }
  database::Recording row(const std::string& id) { return *database::recording_by_id(*t.core->db, id); }
  AppResult<bool> rebuild(const std::string& id, RebuildZooms zooms = RebuildZooms::Keep) {
    return runtime::block_on(rebuild_library_file(t.core, id, zooms));
  }
  // "unchanged", "changed" or the error, for readable expectations.
  std::string outcome(const std::string& id, RebuildZooms zooms = RebuildZooms::Keep) {
    auto rebuilt = rebuild(id, zooms);
    if (!rebuilt) return rebuilt.error().display();
    return *rebuilt ? "unchanged" : "changed";
  }
  std::string handed_out(const std::string& id) {
    auto baked = runtime::block_on(ensure_baked(t.core, id));
    return baked ? "ok" : baked.error().display();
  }
  std::vector<json> renders() {
    std::vector<json> out;
    for (const auto& call : native->calls_of("export_video")) out.push_back(call.params);
    return out;
  }

  testing::TestCore t;
  fs::path track = t.core->paths.keystroke_tracks_dir / "track.jsonl";
  std::shared_ptr<StandInRenderer> native = std::make_shared<StandInRenderer>(t.core);
};

TEST_F(Rebuild, FirstLabelsKeepTheCaptureAsideAndLaterOnesRenderFromIt) {
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  struct stat captured {};
  ASSERT_EQ(::stat(file.c_str(), &captured), 0);
  auto first = rebuild("rec-1");
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_FALSE(*first);
  const fs::path clean = t.core->paths.clean_captures_dir / "rec-1.mp4";
  EXPECT_EQ(read_file(file), "drawn over capture");
  EXPECT_EQ(read_file(clean), "capture");
  struct stat kept {};
  ASSERT_EQ(::stat(clean.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, captured.st_ino) << "the capture is kept by a hard link, not copied";
  auto recording = row("rec-1");
  EXPECT_EQ(recording.raw_file_path, clean.string());
  EXPECT_EQ(recording.file_size, 18u);
  EXPECT_EQ(recording.keystroke_track->baked, std::vector<std::uint32_t>{});
  ASSERT_EQ(renders().size(), 1u);
  EXPECT_EQ(renders()[0]["input_path"], file.string());
  EXPECT_EQ(renders()[0]["output_path"], (t.tree / "Movies" / "Talk.polishing.mp4").string());
  EXPECT_EQ(renders()[0]["preset"], "high_quality");
  EXPECT_EQ(renders()[0]["edits"]["keystrokes"], (json{{"hidden", json::array()}, {"track_path", track.string()}}));

  // Up to date now: nothing rendered.
  EXPECT_EQ(outcome("rec-1"), "unchanged");
  EXPECT_EQ(renders().size(), 1u);

  // Hiding a label renders from the clean capture, never over the labelled file.
  t.sql("UPDATE recordings SET keystroke_track = json_set(keystroke_track, '$.hidden', json('[5]'))");
  ASSERT_EQ(outcome("rec-1"), "changed");
  ASSERT_EQ(renders().size(), 2u);
  EXPECT_EQ(renders()[1]["input_path"], clean.string());
  EXPECT_EQ(read_file(file), "drawn over capture");
  EXPECT_EQ(row("rec-1").keystroke_track->baked, std::vector<std::uint32_t>{5});
  EXPECT_FALSE(fs::exists(t.tree / "Movies" / "Talk.polishing.mp4"));
}

TEST_F(Rebuild, OnlyAnExactMp4ExtensionKeepsTheMp4Container) {
  const fs::path file = add_recording("rec-1", "Talk.MP4");
  ASSERT_EQ(outcome("rec-1"), "changed");
  ASSERT_EQ(renders().size(), 1u);
  EXPECT_EQ(renders()[0]["output_path"], (t.tree / "Movies" / "Talk.polishing.mov").string());
  EXPECT_EQ(renders()[0]["container"], "mov");
  EXPECT_EQ(row("rec-1").raw_file_path, (t.core->paths.clean_captures_dir / "rec-1.mov").string());
  EXPECT_EQ(read_file(file), "drawn over capture");
}

TEST_F(Rebuild, AFailedRenderLeavesEverythingAsItWas) {
  native->fail = true;
  const fs::path file = add_recording("rec-1", "Talk.mp4");
  auto failed = rebuild("rec-1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, AppErrorCode::ExportFailed);
  EXPECT_EQ(read_file(file), "capture");
  EXPECT_FALSE(fs::exists(t.tree / "Movies" / "Talk.polishing.mp4"));
  EXPECT_TRUE(fs::is_empty(t.core->paths.clean_captures_dir));
  auto recording = row("rec-1");
  EXPECT_EQ(recording.raw_file_path, std::nullopt);
  EXPECT_EQ(recording.keystroke_track->baked, std::nullopt);

  auto handed_out = runtime::block_on(ensure_baked(t.core, "rec-1"));
  ASSERT_FALSE(handed_out);
  EXPECT_EQ(handed_out.error().code, AppErrorCode::ExportFailed);
  EXPECT_EQ(handed_out.error().message,
            "The keystroke labels couldn't be brought up to date in this recording's file (no room). Nothing was "
            "handed out.");
}

TEST_F(Rebuild, NothingToDrawNeedsNoRender) {
  struct Case {
    const char* name;
    std::string hidden;
    std::string baked;
    bool file_there;
  };
  const Case cases[] = {
      {"labels drawn as shown", "[5]", "[5]", true},
      {"every label hidden, none drawn", "[3,5]", "null", true},
      {"library file gone", "[]", "null", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "rec-" + std::to_string(n++);
    const fs::path file = add_recording(id, id + ".mp4", c.hidden, c.baked);
    if (!c.file_there) fs::remove(file);
    EXPECT_EQ(outcome(id), "unchanged");
    EXPECT_EQ(handed_out(id), "ok");
  }
  EXPECT_TRUE(renders().empty());
  auto unknown = runtime::block_on(ensure_baked(t.core, "nobody"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, AppErrorCode::NotFound);
  EXPECT_EQ(unknown.error().message,
            "The keystroke labels couldn't be brought up to date in this recording's file (The item could not be "
            "found.). Nothing was handed out.");
}

TEST_F(Rebuild, AHandOutDuringARebuildWaitsForItAndRendersNothingMore) {
  add_recording("rec-1", "Talk.mp4");
  std::thread background([&] { (void)rebuild("rec-1"); });
  while (renders().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(handed_out("rec-1"), "ok");
  background.join();
  EXPECT_EQ(renders().size(), 1u);
}

TEST_F(Rebuild, AMissingCleanCaptureIsReported) {
  add_recording("rec-1", "Talk.mp4");
  t.sql("UPDATE recordings SET raw_file_path = '" + (t.tree / "gone.mp4").string() + "'");
  auto missing = rebuild("rec-1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "The capture without key labels could not be found.");
  EXPECT_TRUE(renders().empty());
}

}  // namespace
}  // namespace kovane::keystrokes::bake
