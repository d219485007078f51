// Exports through the native layer (export_video, driven by the native driver as the host drives
// it) beside the equivalent ffmpeg command with the same encoder settings, on 60 s of 1080p30
// testsrc2 with a tone: an edited export, a plain 1080p one, a GIF and a size target. Each case
// runs ours and the command back to back RUNS times (3 unless given) and prints the median and
// the best wall time, frames a second, CPU seconds, peak RSS, size, the ratios of the medians and
// the load average seen before each run: the machine is shared, so read a figure with its load.
//
//   build/bench/export_bench [WORK_FOLDER] [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kQuiet = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

using kovane::bench::FileRun;
using kovane::bench::quote;
using kovane::bench::Run;
using kovane::bench::Runs;

FileRun measure(const std::string& command, const fs::path& output) {
  return kovane::bench::measureFile(command, output);
}

FileRun ours(const fs::path& work, json params, const fs::path& output) {
  return kovane::bench::exportThroughDriver(KOVANE_NATIVE_DRIVER, work, std::move(params), output);
}

std::pair<Runs, Runs> backToBack(int count, const std::function<FileRun()>& ours,
                                 const std::function<FileRun()>& theirs) {
  return kovane::bench::inTurns(count, ours, theirs);
}

void print(const char* name, const Runs& side, int frames) {
  const double wall = side.median(&Run::wall);
  const std::string loads = side.loadList();
  std::printf("  %-26s median %6.1f s  %6.1f fps (best %6.1f s)  %7.1f s CPU  %6.0f MiB RSS  %9.2f MB  load %s%s\n",
              name, wall, frames / wall, side.best(), side.median(&Run::cpu), side.median(&Run::rssMiB),
              side.runs.empty() ? 0.0 : side.runs.back().bytes / 1e6, loads.c_str(), side.ok() ? "" : "  (failed)");
}

// The PSNR of a GIF against the same clip scaled the same way, from ffmpeg's psnr filter.
double psnr(const fs::path& gif, const fs::path& reference) {
  const std::string command = "ffmpeg -nostdin -hide_banner -i " + quote(gif) + " -i " + quote(reference) +
                              " -lavfi '[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr' -f null - 2>&1";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  std::smatch match;
  return std::regex_search(text, match, std::regex("average:([0-9.]+)")) ? std::stod(match[1]) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each line as it is printed, so a long run shows its progress in a file too.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kovane-export-bench";
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  fs::create_directories(work);
  const fs::path input = work / "input.mp4";
  if (!fs::exists(input)) {
    std::printf("making 60 s of 1080p30 testsrc2 with a tone...\n");
    // Tagged BT.709, as HD video is: an untagged file is read as BT.709 here but as BT.601 by the
    // tool, and the comparison would measure that difference.
    std::system((kQuiet +
                 "-f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                 "-t 60 -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 "
                 "-color_primaries bt709 -color_trc bt709 -c:v libx264 -preset veryfast -crf 18 -g 60 "
                 "-c:a aac -b:a 160k " +
                 quote(input))
                    .c_str());
  }
  const json base = {{"input_path", input.string()}, {"container", "mp4"}, {"preset", "1080p"}};
  // The 1080p preset's encoder (see the README).
  const std::string x264 = " -c:v libx264 -preset fast -crf 21 -profile:v high -g 60 -pix_fmt yuv420p -threads 0 ";
  const std::string aac = " -c:a aac -b:a 160k -ar 48000 -ac 2 -movflags +faststart ";

  // 1. Plain 1080p.
  std::printf("\nplain 1080p, no edits (libx264 fast, CRF 21)\n");
  const auto [plain, plainFf] = backToBack(
      count, [&] { return ours(work, base, work / "plain.mp4"); },
      [&] {
        return measure(kQuiet + "-i " + quote(input) + x264 + aac + quote(work / "plain-ffmpeg.mp4"),
                       work / "plain-ffmpeg.mp4");
      });
  print("ours", plain, 1800);
  print("ffmpeg", plainFf, 1800);
  std::printf("  fps ratio %.2fx (aim: at least 0.95x), CPU ratio %.2fx (aim: at most 1.05x)\n",
              plainFf.median(&Run::wall) / plain.median(&Run::wall),
              plain.median(&Run::cpu) / plainFf.median(&Run::cpu));

  // 2. Edited: cut 10-15 s, 2x over 20-30 s, a zoom, a frame look and 10 captions.
  json edits = {
      {"cuts", {{{"start", 10}, {"end", 15}}}},
      {"speed", 1},
      {"volume", 1},
      {"titles", json::array()},
      {"speed_regions", {{{"start", 20}, {"end", 30}, {"speed", 2}}}},
      {"zooms",
       {{{"start", 35},
         {"end", 45},
         {"rect", {{"x", 0.25}, {"y", 0.25}, {"width", 0.5}, {"height", 0.5}}},
         {"easing", "smooth"}}}},
      {"frame",
       {{"background", {{"kind", "solid"}, {"color", "#203040"}}}, {"padding", 0.08}, {"radius", 0}, {"shadow", 0}}}};
  json segments = json::array();
  std::string drawtext;
  for (int i = 0; i < 10; ++i) {
    const double at = 1 + i * 5.5;  // output seconds: the captions below are placed on the output
    const std::string text = fmt::format("Caption number {} of the benchmark run", i + 1);
    segments.push_back({{"start", at}, {"end", at + 2.5}, {"text", text}});
    drawtext += fmt::format(
        ",drawtext=font=Sans:text='{}':fontcolor=white:fontsize=56:box=1:boxcolor=black@0.72:boxborderw=16:"
        "x=(w-tw)/2:y=h-65-th:enable='between(t,{},{})'",
        text, at, at + 2.5);
  }
  edits["captions"] = {{"segments", segments}, {"burn_in", true}};
  json editedParams = base;
  editedParams["edits"] = edits;
  // The same work as one graph: the kept parts joined, the fast part retimed, the zoom a crop,
  // the frame look a scale and a pad, the captions drawn.
  const std::string pad = "scale=1700:956,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=0x203040";
  const std::string graph = fmt::format(
      "[0:v]trim=0:10,setpts=PTS-STARTPTS[v1];[0:v]trim=15:20,setpts=PTS-STARTPTS[v2];"
      "[0:v]trim=20:30,setpts=(PTS-STARTPTS)/2[v3];[0:v]trim=30:35,setpts=PTS-STARTPTS[v4];"
      "[0:v]trim=35:45,setpts=PTS-STARTPTS,crop=960:540:480:270,scale=1920:1080[v5];"
      "[0:v]trim=45:60,setpts=PTS-STARTPTS[v6];"
      "[0:a]atrim=0:10,asetpts=PTS-STARTPTS[a1];[0:a]atrim=15:20,asetpts=PTS-STARTPTS[a2];"
      "[0:a]atrim=20:30,asetpts=PTS-STARTPTS,atempo=2[a3];[0:a]atrim=30:35,asetpts=PTS-STARTPTS[a4];"
      "[0:a]atrim=35:45,asetpts=PTS-STARTPTS[a5];[0:a]atrim=45:60,asetpts=PTS-STARTPTS[a6];"
      "[v1][a1][v2][a2][v3][a3][v4][a4][v5][a5][v6][a6]concat=n=6:v=1:a=1[cv][ca];"
      "[cv]fps=30,{}{}[v]",
      pad, drawtext);
  std::printf("\nedited: cut, 2x region, zoom, frame look, 10 captions (50 s out, 1500 frames)\n");
  const auto [edited, editedFf] = backToBack(
      count, [&] { return ours(work, editedParams, work / "edited.mp4"); },
      [&] {
        return measure(kQuiet + "-i " + quote(input) + " -filter_complex \"" + graph + "\" -map \"[v]\" -map \"[ca]\"" +
                           x264 + aac + quote(work / "edited-ffmpeg.mp4"),
                       work / "edited-ffmpeg.mp4");
      });
  print("ours", edited, 1500);
  print("ffmpeg filter graph", editedFf, 1500);
  std::printf("  fps ratio %.2fx (aim: at least 1.5x), CPU ratio %.2fx\n",
              editedFf.median(&Run::wall) / edited.median(&Run::wall),
              edited.median(&Run::cpu) / editedFf.median(&Run::cpu));

  // 3. A GIF of the first 10 s at 15 frames a second, 960 pixels wide.
  json gifParams = base;
  gifParams["preset"] = "gif";
  gifParams["gif_fps"] = 15;
  gifParams["gif_max_width"] = 960;
  gifParams["trim_end_seconds"] = 10;
  std::printf("\nGIF: 10 s at 15 fps, 960 px (150 frames)\n");
  const auto [gif, gifFf] = backToBack(
      count, [&] { return ours(work, gifParams, work / "ours.gif"); },
      [&] {
        return measure(kQuiet + "-t 10 -i " + quote(input) +
                           " -vf 'fps=15,scale=960:-2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse'"
                           " -loop 0 " +
                           quote(work / "ffmpeg.gif"),
                       work / "ffmpeg.gif");
      });
  const fs::path reference = work / "reference.mkv";
  std::system(
      (kQuiet + "-t 10 -i " + quote(input) + " -vf 'fps=15,scale=960:-2:flags=lanczos' -c:v ffv1 " + quote(reference))
          .c_str());
  print("ours", gif, 150);
  print("ffmpeg palettegen/paletteuse", gifFf, 150);
  const double oursPsnr = psnr(work / "ours.gif", reference);
  const double theirPsnr = psnr(work / "ffmpeg.gif", reference);
  std::printf(
      "  size ratio %.2fx (aim: at most 1.1x), PSNR %.2f dB against %.2f dB (aim: within 0.5 dB), "
      "time ratio %.2fx (aim: at most 1.3x)\n",
      static_cast<double>(gif.runs.back().bytes) / gifFf.runs.back().bytes, oursPsnr, theirPsnr,
      gif.median(&Run::wall) / gifFf.median(&Run::wall));

  // 4. 10 MB for the minute.
  json targetParams = base;
  targetParams["target"] = {{"video_kbps", 1152}, {"audio_kbps", 128}, {"max_height", 1080}};
  std::printf("\nsize target: 10 MB for 60 s (1152 kbit/s video, 128 kbit/s sound)\n");
  const auto [target, targetFf] = backToBack(
      count, [&] { return ours(work, targetParams, work / "target.mp4"); },
      [&] {
        return measure(kQuiet + "-i " + quote(input) +
                           " -c:v libx264 -preset fast -profile:v high -b:v 1152k -maxrate 1382k -bufsize "
                           "1382k -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k -ar 48000 -ac 2 -movflags "
                           "+faststart " +
                           quote(work / "target-ffmpeg.mp4"),
                       work / "target-ffmpeg.mp4");
      });
  print("ours", target, 1800);
  print("ffmpeg", targetFf, 1800);
  std::printf("  size / target: ours %.3f, ffmpeg %.3f; time ratio %.2fx (aim: at most 1.0x), CPU ratio %.2fx\n",
              target.runs.back().bytes / 10e6, targetFf.runs.back().bytes / 10e6,
              target.median(&Run::wall) / targetFf.median(&Run::wall),
              target.median(&Run::cpu) / targetFf.median(&Run::cpu));
  return 0;
}
