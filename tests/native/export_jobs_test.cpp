// The native export job at the passthrough preset: checked, registered, run on its own thread and
// reported through its events; it also turns a capture cut short into a regular movie.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "native/media_probe.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The handler is a plain function without a context argument, so what it receives has to live in
// globals. Exports report from their own threads, so both sides take this mutex before touching
// the list.
std::mutex eventsMutex;
std::vector<json> delivered;

// Parsing makes a copy, so nothing here depends on the text once the call returns. It runs on the
// thread that sends the event and holds the lock just long enough to append.
void collect(const char* text) {
  std::lock_guard guard(eventsMutex);
  delivered.push_back(json::parse(text));
}

class ExportJobs : public ::testing::Test {
 protected:
  // The list is emptied before the handler is installed, so a test does not start with the events
  // of an earlier one. The inner block releases the lock before the native layer is called.
  void SetUp() override {
    {
      std::lock_guard guard(eventsMutex);
      delivered.clear();
    }
    kovane_native_set_event_handler(&collect);
  }
  void TearDown() override { kovane_native_set_event_handler(nullptr); }

  // The events of one job, once it has ended (finished or failed), or after ten seconds.
  static std::vector<json> endedJob(const std::string& jobId) {
    std::vector<json> mine;
    // A job counts as ended when its latest event is something other than progress. The list is
    // searched anew every 10 ms.
    const bool ended = kovane::testing::wait_until(
        [&] {
          // Held for one look at a time, so that collect can add events between two polls.
          std::lock_guard guard(eventsMutex);
          // Without this, each poll would add the same events again.
          mine.clear();
          for (const auto& e : delivered) {
            if (e["data"].value("job_id", "") == jobId) mine.push_back(e);
          }
          return !mine.empty() && mine.back()["event"] != "export_progress";
        },
        std::chrono::seconds(10), std::chrono::milliseconds(10));
    // A timeout gives an empty list instead of the events seen so far, so callers check for empty
    // before they use back().
    return ended ? mine : std::vector<json>{};
  }

  // How many progress events the job has sent so far.
  static std::size_t progressOf(const std::string& jobId) {
    std::lock_guard guard(eventsMutex);
    std::size_t n = 0;
    // The comparison adds 0 or 1 for each event.
    for (const auto& e : delivered) n += e["event"] == "export_progress" && e["data"].value("job_id", "") == jobId;
    return n;
  }
  static double latestProgress(const std::string& jobId) {
    std::lock_guard guard(eventsMutex);
    // -1 is below any progress a caller waits for, 0 included, so a job that has not reported yet
    // does not pass for one that has. Otherwise the last report delivered counts, not the highest.
    double latest = -1;
    for (const auto& e : delivered) {
      if (e["event"] == "export_progress" && e["data"].value("job_id", "") == jobId) latest = e["data"]["progress"];
    }
    return latest;
  }

  // A complete, valid request. Tests change or add single fields, so whatever then differs comes
  // from that change.
  json params(const fs::path& input, const fs::path& output, const std::string& jobId = "job-1") {
    return json{{"job_id", jobId},
                {"input_path", input.string()},
                {"output_path", output.string()},
                {"container", "mp4"},
                {"preset", "passthrough"}};
  }

  testing::ScratchDir dir;
};

TEST_F(ExportJobs, RebuildsACaptureCutShortIntoARegularMovie) {
  const fs::path capture = dir.path() / "capture.mp4";
  // These flags write the movie in fragments that each carry their own index, so a missing tail
  // costs the end and not the whole recording. A key frame every 30 frames makes each fragment
  // about one second of the three.
  ASSERT_TRUE(testing::runFfmpeg(
      "-f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 "
      "-c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p -c:a aac "
      "-movflags +frag_keyframe+empty_moov+default_base_moof '" +
      capture.string() + "'"));
  fs::resize_file(capture, fs::file_size(capture) - 1500);  // the tail a kill would cut off
  const fs::path output = dir.path() / "Demo (Recovered).mp4";

  const std::string reply = testing::invoke("export_video", params(capture, output));
  ASSERT_EQ(reply, R"({"ok":true,"result":null})");
  const auto events = endedJob("job-1");
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back()["event"], "export_finished") << events.back().dump();
  EXPECT_EQ(events.back()["data"]["output_path"], output.string());
  EXPECT_EQ(events.back()["data"]["file_size"], fs::file_size(output));
  // The event just before the ending is the last progress report, and it has to be exactly 1.0.
  EXPECT_EQ(events[events.size() - 2]["data"]["progress"], 1.0);

  const json probe = testing::probeMedia(output.string());
  ASSERT_FALSE(probe.is_null());
  // Both the picture and the sound have to survive the rebuild.
  EXPECT_EQ(probe["streams"].size(), 2u);
  EXPECT_GT(testing::probedDuration(probe), 1.5);
  // Regular: the index is written before the pictures.
  const std::string head = testing::shell("head -c 8192 '" + output.string() + "'");
  // The index of an MP4 sits in its "moov" box. Finding that name in the first 8192 bytes shows
  // that the index was moved ahead of the media.
  EXPECT_NE(head.find("moov"), std::string::npos);
  // The two entries are the capture and the rebuilt movie.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporary left
  EXPECT_TRUE(fs::exists(capture));
}

// Each case starts from a request that would be accepted and spoils it in one way, so the message
// can be traced to that one change.
TEST_F(ExportJobs, RefusesRequestsBeforeAnythingIsRegistered) {
  const fs::path input = dir.path() / "in.mp4";
  ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i testsrc2=size=64x64:rate=10 -t 1 -c:v libx264 '" + input.string() + "'"));
  const fs::path taken = dir.path() / "taken.mp4";
  ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i testsrc2=size=64x64:rate=10 -t 1 -c:v libx264 '" + taken.string() + "'"));
  const fs::path output = dir.path() / "out.mp4";
  // The change edits the request in place. Some of the lambdas capture the test's locals by
  // reference, which works because the cases are used up within the same scope.
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"empty job id", [](json& p) { p["job_id"] = ""; }, "job_id must not be empty"},
      {"relative input", [](json& p) { p["input_path"] = "in.mp4"; }, "input_path must be an absolute POSIX path"},
      {"missing input", [&](json& p) { p["input_path"] = (dir.path() / "none.mp4").string(); }, "File does not exist"},
      {"missing folder", [&](json& p) { p["output_path"] = (dir.path() / "no/out.mp4").string(); },
       "Output directory does not exist"},
      {"existing output", [&](json& p) { p["output_path"] = taken.string(); }, "Output file already exists"},
      {"negative trim", [](json& p) { p["trim_start_seconds"] = -1; },
       "trim_start_seconds must be a non-negative number"},
      {"trim end first",
       [](json& p) {
         p["trim_start_seconds"] = 2;
         p["trim_end_seconds"] = 1;
       },
       "trim_end_seconds must be greater than trim_start_seconds"},
      {"muted sound only",
       [](json& p) {
         p["preset"] = "audio_only";
         p["mute"] = true;
       },
       "mute cannot be combined with the audio_only preset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one case's change does not carry over into the next.
    json p = params(input, output);
    c.change(p);
    EXPECT_EQ(testing::errorMessage(testing::invoke("export_video", p)), c.message);
    EXPECT_FALSE(fs::exists(output));
  }
  // The list must be empty altogether, not merely free of events for this job id: a refused
  // request gives its reply and nothing else.
  std::lock_guard guard(eventsMutex);
  EXPECT_TRUE(delivered.empty());
}

// Whether there is a video track is found out by the running job, so the call still answers ok and
// the refusal arrives as an event.
TEST_F(ExportJobs, AFileWithoutPicturesFailsThroughItsEvent) {
  const fs::path input = dir.path() / "voice.m4a";
  ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i sine=frequency=440 -t 1 -c:a aac '" + input.string() + "'"));
  const fs::path output = dir.path() / "out.mp4";
  ASSERT_EQ(testing::invoke("export_video", params(input, output, "job-2")), R"({"ok":true,"result":null})");
  const auto events = endedJob("job-2");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "export_failed");
  EXPECT_EQ(events.back()["data"]["code"], "ExportFailed");
  EXPECT_EQ(events.back()["data"]["message"], "The input has no video track");
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(ExportJobs, InputsCutShortOrNotFilesFailTheirJobInsteadOfHanging) {
  const fs::path whole = dir.path() / "whole.mp4";
  // With faststart the index is at the front and survives the cut below. At the end of the file it
  // would be lost, and the input would fail on opening instead of in the middle of reading.
  ASSERT_TRUE(
      testing::runFfmpeg("-f lavfi -i testsrc2=size=320x240:rate=30 -t 4 -c:v libx264 -preset ultrafast -g 15 "
                         "-pix_fmt yuv420p -movflags +faststart '" +
                         whole.string() + "'"));
  const fs::path cut = dir.path() / "cut.mp4";
  fs::copy_file(whole, cut);
  fs::resize_file(cut, fs::file_size(whole) / 3);  // the index up front promises what is gone
  const fs::path pipe = dir.path() / "pipe.mp4";
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here. The job has to turn it down instead of waiting.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    const char* job;
    const fs::path* input;
    json params;
    const char* code;
  };
  // The code depends on the route. Jobs that decode and encode the cut file report ExportFailed,
  // while those that copy it, or are given the pipe, report IoError.
  const Case cases[] = {
      {"encode", &cut, {{"preset", "small"}}, "ExportFailed"},
      {"gif", &cut, {{"preset", "gif"}}, "ExportFailed"},
      {"part", &cut, {{"preset", "passthrough"}, {"trim_start_seconds", 0.5}}, "IoError"},
      {"pipe", &pipe, {{"preset", "passthrough"}}, "IoError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const fs::path output = dir.path() / (std::string(c.job) + ".out");
    json p = params(*c.input, output, c.job);
    // update replaces the preset and adds the trim, leaving the other fields as they were.
    p.update(c.params);
    ASSERT_EQ(testing::invoke("export_video", p), R"({"ok":true,"result":null})");
    // The ten-second limit in endedJob turns a job that hangs into an empty list, and so into a
    // failed assertion.
    const auto events = endedJob(c.job);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "export_failed");
    EXPECT_EQ(events.back()["data"]["code"], c.code);
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(ExportJobs, ACancelAfterTheFirstProgressEndsTheJobOnceAndLeavesNothing) {
  const fs::path input = dir.path() / "long.mp4";
  // 240 frames of 1280x720 give each job enough work to be still running when the second request
  // and the cancel arrive.
  ASSERT_TRUE(
      testing::runFfmpeg("-f lavfi -i testsrc2=size=1280x720:rate=30 -t 8 -c:v libx264 -preset ultrafast "
                         "-g 30 -pix_fmt yuv420p '" +
                         input.string() + "'"));
  struct Case {
    const char* job;
    const char* file;
    json params;
    // Left at 0, the wait ends at the first progress event. A higher value lets the job get into a
    // later phase first.
    double cancelAt = 0;  // the progress to wait for
  };
  const Case cases[] = {
      {"movie", "movie.mp4", {{"preset", "high_quality"}}},
      {"target",
       "target.mp4",
       {{"preset", "small"}, {"target", {{"video_kbps", 900}, {"audio_kbps", 0}, {"max_height", 540}}}}},
      {"gif", "loop.gif", {{"preset", "gif"}, {"gif_fps", 20}, {"gif_max_width", 1280}}},
      // Once the palette is made: the frames are being mapped onto it on the worker threads.
      {"gif-mapping", "mapped.gif", {{"preset", "gif"}, {"gif_fps", 20}, {"gif_max_width", 1280}}, 2.0 / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const fs::path output = dir.path() / c.file;
    json p = params(input, output, c.job);
    p.update(c.params);
    ASSERT_EQ(testing::invoke("export_video", p), R"({"ok":true,"result":null})");
    // A second job of that id is refused while this one runs.
    EXPECT_EQ(testing::errorMessage(testing::invoke("export_video", params(input, dir.path() / "other.mp4", c.job))),
              "An export with this job_id is already running");
    // The wait's result is not used, because the two assertions after it check the same conditions
    // and name the one that failed.
    kovane::testing::wait_until([&] { return progressOf(c.job) > 0 && latestProgress(c.job) >= c.cancelAt; },
                                std::chrono::seconds(30));
    ASSERT_GT(progressOf(c.job), 0u);
    ASSERT_GE(latestProgress(c.job), c.cancelAt);
    // The ok says that the cancel was received, not that the job has stopped, so the ending is
    // still awaited through the events.
    ASSERT_EQ(testing::invoke("cancel_export", json{{"job_id", c.job}}), R"({"ok":true,"result":null})");
    const auto events = endedJob(c.job);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "export_failed");
    EXPECT_EQ(events.back()["data"]["code"], "Cancelled");
    EXPECT_EQ(events.back()["data"]["message"], "The export was cancelled");
    // Counts the events other than progress: a cancelled job must not report a finish or a second
    // failure as well.
    int endings = 0;
    for (const auto& e : events) endings += e["event"] != "export_progress";
    EXPECT_EQ(endings, 1);
    EXPECT_FALSE(fs::exists(output));
  }
  // One entry rules out partial outputs, working files and the other.mp4 of the refused requests.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // the input alone
  // Cancelling an unknown id is not an error, so a caller need not know whether the job has
  // already ended.
  EXPECT_EQ(testing::invoke("cancel_export", json{{"job_id", "never-started"}}), R"({"ok":true,"result":null})");
}

}  // namespace
}  // namespace kovane::native
