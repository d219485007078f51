// Exports of the program's own recordings beside FFmpeg's command-line tool doing the same work on
// the same file, timed as the user waits for them. The recordings are made the way a user makes
// them (bench/recording_fixture.sh: the host core records a minute of 1080p with sound,
// fragmented, at the recorder's variable frame timing), one of a moving screen and one of a still
// one. Ours runs through the host core, already running as the program is: from the start_export
// call to the completed job with its file in place, which takes in the job's start, the native
// writing, the finish (probe, thumbnail, library row) and the job's last event. For each
// recording: the "1080p" preset with no edits (libx264 fast, CRF 21, High profile, the same
// key-frame interval, AAC 160 kbit/s, index up front), the same with edits (a trim, a cut, a 2x
// part, a zoom and a title; FFmpeg encodes as long a part of the input plainly) and a 15 fps GIF
// 960 pixels wide (FFmpeg's palettegen/paletteuse graph).
//
// The machine is shared and busy: the two sides take turns RUNS times (5 unless given) and the
// medians of wall and CPU time (user + sys) are compared, with the load seen before each run.
// Ours also says when start_export answered and when the file took its name, so the time after
// the writing shows apart. The outputs are checked too: frame counts and SSIM of our movie against
// FFmpeg's, and whether the GIFs are the same bytes.
//
//   build/bench/recording_export_bench [WORK_FOLDER] [RUNS]
//
// Recordings already in WORK_FOLDER (moving.mp4, still.mp4 and their session folders) are reused.
// KOVANE_HOST_DRIVER names another host driver to time (a build from before a change);
// KOVANE_BENCH_NATIVE=1 adds the native driver's export_video alone as a third side;
// KOVANE_BENCH_CASES keeps the cases whose names hold one of its words (plain, edited, gif).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture_library.h"
#include "host_export.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using kovane::bench::driverOr;
using kovane::bench::FileRun;
using kovane::bench::HostRun;
using kovane::bench::quote;
using kovane::bench::Run;
using kovane::bench::Runs;
using nlohmann::json;

const std::string kQuiet = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
// The "1080p" preset's encoder and sound, as the export writes them.
const std::string kX264 = " -c:v libx264 -preset fast -crf 21 -profile:v high -g 60 -pix_fmt yuv420p ";
const std::string kAac = " -c:a aac -b:a 160k -ar 48000 -ac 2 -movflags +faststart ";
const std::string kGifGraph = "fps=15,scale=960:-2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse";

std::string output(const std::string& command) {
  return kovane::bench::commandOutput(command);
}

void print(const char* name, const Runs& side) {
  std::printf("  %-8s median %6.1f s wall (best %6.1f)  %6.1f s CPU  %6.0f MiB RSS  %8.2f MB  load %s%s\n", name,
              side.median(&Run::wall), side.best(), side.median(&Run::cpu), side.median(&Run::rssMiB),
              side.runs.empty() ? 0.0 : static_cast<double>(side.runs.back().bytes) / 1e6, side.loadList().c_str(),
              side.ok() ? "" : "  (failed)");
}

// Where our time went: the job's start, the writing, and what came after the file took its name.
void printSteps(const std::vector<HostRun>& runs) {
  std::vector<double> answered;
  std::vector<double> written;
  std::vector<double> after;
  for (const HostRun& r : runs) {
    answered.push_back(r.answered);
    written.push_back(r.written);
    after.push_back(r.wall - r.written);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::printf("  ours: start_export answered at %.2f s, the file in place at %.2f s, completed %.2f s after it\n",
              median(answered), median(written), median(after));
}

void ratios(const char* name, const Runs& ours, const Runs& theirs, double aim) {
  std::printf("  %s / ffmpeg: wall %.2fx, CPU %.2fx (aim: at most %.1fx wall)\n", name,
              ours.median(&Run::wall) / theirs.median(&Run::wall), ours.median(&Run::cpu) / theirs.median(&Run::cpu),
              aim);
}

std::string videoFacts(const fs::path& file) {
  std::string facts = output(
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
      "stream=nb_read_packets,duration -of csv=p=0 " +
      quote(file));
  while (!facts.empty() && facts.back() == '\n') facts.pop_back();
  return facts;
}

double ssim(const fs::path& a, const fs::path& b) {
  const std::string text = output("ffmpeg -nostdin -hide_banner -i " + quote(a) + " -i " + quote(b) +
                                  " -lavfi '[0:v][1:v]ssim' -f null - 2>&1");
  std::smatch match;
  return std::regex_search(text, match, std::regex("All:([0-9.]+)")) ? std::stod(match[1]) : 0;
}

double psnr(const fs::path& a, const fs::path& b) {
  const std::string text = output("ffmpeg -nostdin -hide_banner -i " + quote(a) + " -i " + quote(b) +
                                  " -lavfi '[0:v]format=rgb24[x];[1:v]format=rgb24[y];[x][y]psnr' -f null - 2>&1");
  std::smatch match;
  return std::regex_search(text, match, std::regex("average:([0-9.]+|inf)")) ? std::stod(match[1]) : 0;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
  return std::system(("cmp -s " + quote(a) + " " + quote(b)).c_str()) == 0;
}

// One case: ours through the host core beside FFmpeg's command, in turns, and the native driver
// alone when asked.
struct Case {
  std::string name;
  json request;           // start_export's, without its output path
  json nativeParams;      // export_video's, the same work
  std::string theirArgs;  // FFmpeg's between its input and its output
  fs::path ours;
  fs::path theirs;
  double aim = 1.0;
};

void runCase(const fs::path& work, kovane::bench::HostSession& host, const Case& c, int count) {
  std::vector<HostRun> steps;
  const auto [mine, theirs] = kovane::bench::inTurns(
      count,
      [&]() -> FileRun {
        steps.push_back(host.exportOnce(c.request, c.ours));
        return steps.back();
      },
      [&] { return kovane::bench::measureFile(kQuiet + c.theirArgs + quote(c.theirs), c.theirs); });
  print("ours", mine);
  print("ffmpeg", theirs);
  printSteps(steps);
  ratios("ours", mine, theirs, c.aim);
  const char* native = std::getenv("KOVANE_BENCH_NATIVE");
  if (native != nullptr && std::string(native) == "1") {
    const fs::path alone = work / ("native-" + c.ours.filename().string());
    const auto [nativeRuns, again] = kovane::bench::inTurns(
        count,
        [&] {
          return kovane::bench::exportThroughDriver(driverOr("KOVANE_NATIVE_DRIVER", KOVANE_NATIVE_DRIVER), work,
                                                    c.nativeParams, alone);
        },
        [&] { return kovane::bench::measureFile(kQuiet + c.theirArgs + quote(c.theirs), c.theirs); });
    print("native", nativeRuns);
    print("ffmpeg", again);
    ratios("native alone", nativeRuns, again, c.aim);
  }
}

void benchRecording(const fs::path& work, const std::string& name, const fs::path& input, int count) {
  std::printf("\n%s recording: %s (seconds, frames: %s)\n", name.c_str(), input.c_str(), videoFacts(input).c_str());
  auto host = kovane::bench::hostOnFixture(work / (name + "-session"));
  const std::string id = host->ok() ? kovane::bench::fixtureRecordingId(*host) : "";
  if (id.empty()) {
    std::printf("  the recording is not in the fixture's library\n");
    return;
  }
  // Exports go where the program lets them: a folder inside the user's home.
  const fs::path out = work / (name + "-session") / "home" / "Exports";
  fs::create_directories(out);
  const json request = {{"recording_id", id}, {"preset", "1080p"}, {"container", "mp4"}, {"mute", false}};
  const json nativeBase = {{"input_path", input.string()}, {"container", "mp4"}, {"preset", "1080p"}};

  if (kovane::bench::caseWanted("plain")) {
    std::printf(" 1080p, no edits\n");
    const Case plain{"plain",
                     request,
                     nativeBase,
                     "-i " + quote(input) + kX264 + kAac,
                     out / (name + "-ours.mp4"),
                     work / (name + "-ffmpeg.mp4"),
                     1.0};
    runCase(work, *host, plain, count);
    std::printf("  seconds, frames: ours %s, ffmpeg %s; SSIM of ours against ffmpeg's %.5f\n",
                videoFacts(plain.ours).c_str(), videoFacts(plain.theirs).c_str(), ssim(plain.ours, plain.theirs));
  }

  if (kovane::bench::caseWanted("edited")) {
    // Kept 5-60 s, less the cut 20-25 s, with 30-50 s at twice the speed: 40 s out.
    const json edits = {
        {"cuts", {{{"start", 20}, {"end", 25}}}},
        {"speed", 1},
        {"volume", 1},
        {"speed_regions", {{{"start", 30}, {"end", 50}, {"speed", 2}}}},
        {"zooms",
         {{{"start", 10},
           {"end", 18},
           {"rect", {{"x", 0.25}, {"y", 0.25}, {"width", 0.5}, {"height", 0.5}}},
           {"easing", "smooth"}}}},
        {"titles", {{{"text", "Weekly review"}, {"start", 0}, {"end", 4}, {"position", "top"}, {"size", "large"}}}}};
    json editedRequest = request;
    json editedNative = nativeBase;
    for (json* side : {&editedRequest, &editedNative}) {
      (*side)["trim_start_seconds"] = 5;
      (*side)["trim_end_seconds"] = 60;
      (*side)["edits"] = edits;
    }
    std::printf(" 1080p, edited (trim, cut, 2x part, zoom, title; 40 s out; ffmpeg: -ss 5 -t 40 plainly)\n");
    const Case edited{"edited",
                      editedRequest,
                      editedNative,
                      "-ss 5 -t 40 -i " + quote(input) + kX264 + kAac,
                      out / (name + "-edited-ours.mp4"),
                      work / (name + "-edited-ffmpeg.mp4"),
                      1.1};
    runCase(work, *host, edited, count);
    std::printf("  seconds, frames: ours %s, ffmpeg %s\n", videoFacts(edited.ours).c_str(),
                videoFacts(edited.theirs).c_str());
  }

  if (kovane::bench::caseWanted("gif")) {
    std::printf(" GIF, 15 fps, 960 px\n");
    json gifRequest = request;
    gifRequest["preset"] = "gif";
    json gifNative = nativeBase;
    gifNative["preset"] = "gif";
    gifNative["gif_fps"] = 15;
    gifNative["gif_max_width"] = 960;
    const Case gif{"gif",
                   gifRequest,
                   gifNative,
                   "-i " + quote(input) + " -vf '" + kGifGraph + "' -loop 0 ",
                   out / (name + "-ours.gif"),
                   work / (name + "-ffmpeg.gif"),
                   1.0};
    runCase(work, *host, gif, count);
    if (sameBytes(gif.ours, gif.theirs)) {
      std::printf("  the GIFs are the same bytes\n");
    } else {
      // Pictures off the GIF's frame grid may be taken at another one of the times around them.
      std::printf("  the GIFs differ: PSNR of ours against ffmpeg's %.2f dB\n", psnr(gif.ours, gif.theirs));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kovane-recording-export-bench";
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  fs::create_directories(work);
  std::printf("exports of real recordings against ffmpeg, %d runs each in turns, ours through %s; load %s", count,
              driverOr("KOVANE_HOST_DRIVER", KOVANE_HOST_DRIVER).c_str(),
              output("cut -d' ' -f1-3 /proc/loadavg").c_str());
  for (const auto& [name, still] : {std::pair{"moving", false}, std::pair{"still", true}}) {
    const fs::path input = kovane::bench::fixtureRecording(work, {.name = name, .seconds = 60, .still = still});
    if (!input.empty()) benchRecording(work, name, input, count);
  }
  return 0;
}
