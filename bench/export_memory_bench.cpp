// Memory of the host core across repeated exports, as the program lives in the tray all day: one
// host core (the host driver, as the program runs it) does the same job again and again on a
// short recording of its own library (12 s of a moving screen at 720p, made once through the host
// core by bench/recording_fixture.sh), and after each job has ended and the process has settled
// (its resident size steady for two seconds) its resident memory is read, beside the most it held
// during the job. Each case starts a host core of its own:
//   plain     "1080p" MP4 (start_export)
//   gif       GIF (start_export, preset "gif")
//   target    "1080p" to a 3 MB size target (re-encoded)
//   sequence  a project of two takes and a still (start_project_export)
//   frame     a single frame as PNG (export_frame)
//   preview   the editor's scrub pictures (get_preview_frames) of each video the plain case
//             exported, as the editor makes them when such a video is first opened
// The figure to watch is how much the memory at rest grows after the second job: the first jobs
// load libraries and fill caches once; what comes after must go back to the system.
//
//   build/bench/export_memory_bench [WORK_FOLDER] [JOBS]
//
// JOBS is 8 unless given. The recording and its library are kept in WORK_FOLDER and reused.
// KOVANE_HOST_DRIVER names another host driver to measure (a build from before a change);
// KOVANE_BENCH_CASES keeps the cases whose names hold one of its words.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture_library.h"
#include "host_export.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using kovane::bench::HostSession;
using nlohmann::json;

// The resident size once it has held within 1 MiB for two seconds (at most 20 s).
double settledMiB(const HostSession& host) {
  std::vector<double> samples;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    samples.push_back(host.residentMiB());
    if (samples.size() >= 9) {
      const auto last = samples.end() - 9;
      const auto [low, high] = std::minmax_element(last, samples.end());
      if (*high - *low < 1 || std::chrono::steady_clock::now() > until) return samples.back();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// One case: `work` does job i (from 0) and says whether it succeeded.
struct Case {
  std::string name;
  std::string title;
  std::function<bool(HostSession&, int)> work;
};

// The case's jobs (wall and CPU time, the peak as rssMiB, the load before each) and the memory
// at rest after each.
struct Jobs {
  kovane::bench::Runs runs;
  std::vector<double> restMiB;
};

std::string whole(const std::vector<double>& values) {
  std::string text;
  for (double v : values) text += " " + std::to_string(static_cast<int>(v + 0.5));
  return text;
}

void printCase(const Case& c, double before, const Jobs& jobs) {
  std::vector<double> peaks;
  for (const auto& run : jobs.runs.runs) peaks.push_back(run.rssMiB);
  std::printf(" %s%s\n", c.title.c_str(), jobs.runs.ok() ? "" : "  (a job failed)");
  std::printf("  at rest before %.0f MiB, after each job (MiB):%s\n", before, whole(jobs.restMiB).c_str());
  std::printf("  peak during each job (MiB):%s; a job took %.2f s, %.2f s of CPU (medians)\n", whole(peaks).c_str(),
              jobs.runs.median(&kovane::bench::Run::wall), jobs.runs.median(&kovane::bench::Run::cpu));
  if (jobs.restMiB.size() >= 3) {
    std::printf("  after the 2nd job the %zu more added %+.0f MiB (goal: under 40)\n", jobs.restMiB.size() - 2,
                jobs.restMiB.back() - jobs.restMiB[1]);
  }
  std::printf("  load before each job: %s\n", jobs.runs.loadList().c_str());
}

void runCase(const fs::path& session, const Case& c, int count) {
  auto host = kovane::bench::hostOnFixture(session);
  if (!host->ok() || kovane::bench::fixtureRecordingId(*host).empty()) {
    std::printf(" %s: the host core did not start on the fixture's library\n", c.title.c_str());
    return;
  }
  const double before = settledMiB(*host);
  Jobs jobs;
  for (int i = 0; i < count; ++i) {
    jobs.runs.loads.push_back(kovane::bench::loadAverage());
    host->resetPeakMemory();
    const double cpuBefore = host->cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    kovane::bench::FileRun run;
    run.ok = c.work(*host, i);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = host->cpuSeconds() - cpuBefore;
    run.rssMiB = host->peakMemoryMiB();
    jobs.runs.runs.push_back(run);
    jobs.restMiB.push_back(settledMiB(*host));
  }
  printCase(c, before, jobs);
}

bool answered(const std::optional<json>& answer, const char* what) {
  if (answer && (*answer)["ok"].get<bool>()) return true;
  std::fprintf(stderr, "  %s failed: %s\n", what, answer ? answer->dump().c_str() : "no answer");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kovane-export-memory-bench";
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  fs::create_directories(work);
  const fs::path input =
      kovane::bench::fixtureRecording(work, {.name = "short", .seconds = 12, .still = false, .resolution = "720p"});
  if (input.empty()) return 1;
  const fs::path session = work / "short-session";
  const std::string size = kovane::bench::commandLine(
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x " +
      kovane::bench::quote(input));
  const std::string seconds = kovane::bench::commandLine("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                                         kovane::bench::quote(input));
  std::printf("memory of one host core (%s) at rest after each of %d jobs\nrecording %s, %s, %s s; load %s\n",
              kovane::bench::driverOr("KOVANE_HOST_DRIVER", KOVANE_HOST_DRIVER).c_str(), count, input.c_str(),
              size.c_str(), seconds.c_str(), kovane::bench::commandLine("cut -d' ' -f1-3 /proc/loadavg").c_str());

  // The fixture's recording, and a still chosen into the library's media folder for the project.
  std::string recording;
  if (auto host = kovane::bench::hostOnFixture(session); host->ok())
    recording = kovane::bench::fixtureRecordingId(*host);
  if (recording.empty()) {
    std::printf("  the recording is not in the fixture's library\n");
    return 1;
  }
  const fs::path exports = session / "home" / "Exports";
  fs::create_directories(exports);
  const fs::path still = session / "data" / "com.kovane.capture" / "media" / "memory-bench-still.png";
  if (!fs::exists(still)) {
    fs::create_directories(still.parent_path());
    kovane::bench::commandOutput("ffmpeg -nostdin -loglevel error -y -ss 3 -i " + kovane::bench::quote(input) +
                                 " -frames:v 1 " + kovane::bench::quote(still));
  }

  // Every export writes a name of its own (the library keeps a row for each), kept afterwards.
  const std::string run = std::to_string(::getpid());
  const json plain = {{"recording_id", recording}, {"preset", "1080p"}, {"container", "mp4"}, {"mute", false}};
  std::vector<std::string> exported;  // the plain case's videos in the library, for the preview case
  auto exportCase = [&](const std::string& name, const std::string& title, json request, const char* extension) {
    return Case{name, title, [=, &exported](HostSession& host, int i) mutable {
                  request["output_path"] =
                      (exports / (name + "-" + run + "-" + std::to_string(i) + extension)).string();
                  auto ended = host.runJob("start_export", {{"request", request}});
                  if (ended.ok && name == "plain") exported.push_back(ended.ended.value("result_recording_id", ""));
                  return ended.ok;
                }};
  };
  json target = plain;
  target["target_size_mb"] = 3;
  json gif = plain;
  gif["preset"] = "gif";

  const std::vector<Case> cases{
      exportCase("plain", "\"1080p\" MP4, no edits", plain, ".mp4"),
      exportCase("gif", "GIF", gif, ".gif"),
      exportCase("target", "\"1080p\" to a 3 MB size target", target, ".mp4"),
      {"sequence", "a project of two takes and a 2 s still",
       [&](HostSession& host, int) {
         const json take = {{"kind", "recording"}, {"recording_id", recording}};
         const json picture = {{"kind", "image"}, {"path", still.string()}, {"duration", 2}};
         json document = {{"version", 1},
                          {"clips",
                           {{{"kind", "recording"}, {"id", "t1"}, {"recording_id", recording}},
                            {{"kind", "image"}, {"id", "s1"}, {"path", still.string()}, {"duration", 2}},
                            {{"kind", "recording"}, {"id", "t2"}, {"recording_id", recording}}}}};
         auto saved = host.ask("save_project", {{"id", nullptr}, {"title", "Memory"}, {"document", document}});
         if (!answered(saved, "save_project")) return false;
         json request = {{"project_id", (*saved)["result"].value("id", "")},
                         {"container", "mp4"},
                         {"preset", "1080p"},
                         {"clips", {take, picture, take}}};
         return host.runJob("start_project_export", {{"request", request}}).ok;
       }},
      {"frame", "a single frame as PNG",
       [&](HostSession& host, int i) {
         return answered(host.ask("export_frame", {{"request", plain}, {"at_seconds", 1 + i}}), "export_frame");
       }},
      {"preview", "the editor's scrub pictures of each exported video",
       [&](HostSession& host, int i) {
         if (static_cast<std::size_t>(i) >= exported.size()) {
           std::fprintf(stderr, "  no exported video for the preview (the plain case makes them)\n");
           return false;
         }
         return answered(host.ask("get_preview_frames", {{"recording_id", exported[i]}, {"source", "recording"}}),
                         "get_preview_frames");
       }},
  };
  for (const Case& c : cases) {
    if (kovane::bench::caseWanted(c.name)) runCase(session, c, count);
  }
  return 0;
}
