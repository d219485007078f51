// Edited-video rendering against FFmpeg's own filter graph on the same work: 60 s of 1080p30
// testsrc2 with an eased zoom, a pointer moved by a formula and 20 burned-in captions, encoded
// with libx264 at the same preset, bit rate, key-frame interval and automatic threads, and
// rendered without encoding. Then ours alone: a frame look with a shadow and a 4x speed-up on
// 4 cores, against real time. Prints frames a second, CPU seconds and peak RSS of each run.
//
//   build/bench/render_bench [WORK_FOLDER]
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 60;
constexpr int kFps = 30;
constexpr const char* kPreset = "veryfast";
constexpr const char* kBitrate = "8000000";

using kovane::bench::measure;
using kovane::bench::Run;

void print(const char* name, const Run& run, int frames) {
  std::printf("  %-34s %7.1f fps  %7.1f s CPU  %7.1f MiB peak RSS  %s\n", name, frames / run.wall, run.cpu, run.rssMiB,
              run.ok ? "" : "(failed)");
}

std::string quote(const fs::path& p) {
  return "'" + p.string() + "'";
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kovane-render-bench";
  fs::create_directories(work);
  const fs::path input = work / "input.mp4";
  const std::string driver = KOVANE_RENDER_DRIVER;
  const std::string quiet = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
  if (!fs::exists(input)) {
    std::printf("making %d s of 1080p%d testsrc2 with a tone...\n", kSeconds, kFps);
    std::system((quiet + "-f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=1000 -t " +
                 std::to_string(kSeconds) + " -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -c:a aac " +
                 quote(input))
                    .c_str());
  }

  // The pointer moves on a formula, written as a cursor track for us and as an overlay for ffmpeg.
  const fs::path cursor = work / "cursor.jsonl";
  {
    std::ofstream out(cursor);
    for (int i = 0; i < kSeconds * kFps; ++i) {
      const double t = static_cast<double>(i) / kFps;
      out << fmt::format("{{\"t\":{:.4f},\"x\":{:.4f},\"y\":{:.4f},\"c\":\"arrow\"}}\n", t, 0.5 + 0.3 * std::sin(t),
                         0.5 + 0.3 * std::cos(0.7 * t));
    }
  }
  const fs::path pointer = work / "pointer.png";
  std::system((quiet + "-f lavfi -i color=white:size=24x36 -frames:v 1 " + quote(pointer)).c_str());

  nlohmann::json edits = {
      {"cuts", nlohmann::json::array()}, {"speed", 1}, {"volume", 1}, {"titles", nlohmann::json::array()}};
  edits["zooms"] = {{{"start", 10},
                     {"end", 50},
                     {"rect", {{"x", 0.25}, {"y", 0.25}, {"width", 0.5}, {"height", 0.5}}},
                     {"easing", "smooth"}}};
  edits["cursor"] = {{"draw", true}, {"smoothing", 0}, {"look", "system"}};
  nlohmann::json segments = nlohmann::json::array();
  std::string drawtext;
  for (int i = 0; i < 20; ++i) {
    const std::string text = fmt::format("Caption number {} of the benchmark run", i + 1);
    segments.push_back({{"start", i * 3}, {"end", i * 3 + 2.5}, {"text", text}});
    drawtext += fmt::format(
        ",drawtext=font=Sans:text='{}':fontcolor=white:fontsize=56:box=1:boxcolor=black@0.72:boxborderw=16:"
        "x=(w-tw)/2:y=h-65-th:enable='between(t,{},{})'",
        text, i * 3, i * 3 + 2.5);
  }
  edits["captions"] = {{"segments", segments}, {"burn_in", true}};
  const fs::path editsFile = work / "edits.json";
  std::ofstream(editsFile) << edits.dump();

  // zoompan with the same eased rectangle: from the full frame to its middle half and back.
  const std::string s = "(st(0,clip(min((it-10)/0.5,(50-it)/0.5),0,1))*0+ld(0)*ld(0)*(3-2*ld(0)))";
  const std::string graph = fmt::format(
      "[0:v][1:v]overlay=x='W*(0.5+0.3*sin(t))':y='H*(0.5+0.3*cos(0.7*t))'[c];"
      "[c]zoompan=z='1/(1-0.5*{0})':x='0.25*{0}*iw':y='0.25*{0}*ih':d=1:s=1920x1080:fps=30{1}[v]",
      s, drawtext);
  const std::string encoder =
      fmt::format(" -c:v libx264 -preset {} -b:v {} -bf 0 -g 60 -threads 0 -pix_fmt yuv420p -c:a aac -b:a 160k ",
                  kPreset, kBitrate);
  const std::string ffmpegInputs = quote(input) + " -loop 1 -i " + quote(pointer);
  const std::string ffmpegGraph = " -filter_complex \"" + graph + "\" -map \"[v]\" -map 0:a -t 60";
  // Through env(1), so that taskset can start it too.
  const std::string env = fmt::format("env KOVANE_RENDER_PRESET={} KOVANE_RENDER_BITRATE={} ", kPreset, kBitrate);
  const std::string ours = env + quote(driver) + " " + quote(input) + " " + quote(editsFile) + " ";
  const std::string oursOptions = " --cursor " + quote(cursor) + " > /dev/null 2>&1";

  const int frames = kSeconds * kFps;
  std::printf("\n60 s 1080p30, eased zoom, pointer, 20 captions (libx264 %s, %s bit/s, threads auto)\n", kPreset,
              kBitrate);
  fs::remove(work / "ours.mp4");
  const Run oursEncoded = measure(ours + quote(work / "ours.mp4") + oursOptions);
  const Run ffmpegEncoded = measure(quiet + "-i " + ffmpegInputs + ffmpegGraph + encoder + quote(work / "ffmpeg.mp4"));
  const Run oursRendered = measure(ours + "-" + oursOptions);
  const Run ffmpegRendered = measure(quiet + "-i " + ffmpegInputs + ffmpegGraph + " -f null -");
  print("ours, encoded", oursEncoded, frames);
  print("ffmpeg filter graph, encoded", ffmpegEncoded, frames);
  print("ours, without encoding", oursRendered, frames);
  print("ffmpeg filter graph, without encoding", ffmpegRendered, frames);
  std::printf("  speed ratio, encoded: %.2fx; without encoding: %.2fx (aim: at least 1.5x encoded)\n",
              ffmpegEncoded.wall / oursEncoded.wall, ffmpegRendered.wall / oursRendered.wall);

  // Ours alone: a frame look with a shadow at 4x speed on 4 cores, against real time.
  nlohmann::json look = {
      {"cuts", nlohmann::json::array()}, {"speed", 4}, {"volume", 1}, {"titles", nlohmann::json::array()}};
  look["frame"] = {{"background", {{"kind", "gradient"}, {"from", "#203040"}, {"to", "#8090a0"}, {"angle", 45}}},
                   {"padding", 0.08},
                   {"radius", 0.04},
                   {"shadow", 0.7}};
  const fs::path lookFile = work / "look.json";
  std::ofstream(lookFile) << look.dump();
  fs::remove(work / "look.mp4");
  const Run framed = measure(env + quote(driver) + " " + quote(input) + " " + quote(lookFile) + " " +
                                 quote(work / "look.mp4") + " > /dev/null 2>&1",
                             "0-3");
  const double output = kSeconds / 4.0;
  std::printf(
      "\nframe look with shadow, 4x speed, 4 cores: %.1f s for %.1f s of output (%.2fx real time), "
      "%.1f s CPU, %.1f MiB peak RSS%s\n",
      framed.wall, output, output / framed.wall, framed.cpu, framed.rssMiB, framed.ok ? "" : " (failed)");
  return 0;
}
