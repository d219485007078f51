// Exports of the program's own recordings beside FFmpeg's command-line tool doing the same work on
// the same file. The recordings are made the way a user makes them (bench/recording_fixture.sh:
// the host core records a minute of 1080p with sound, fragmented, at the recorder's variable frame
// timing), one of a moving screen and one of a still one. For each: the "1080p" preset with no
// edits (libx264 fast, CRF 21, High profile, the same key-frame interval, AAC 160 kbit/s, index up
// front) and a 15 fps GIF 960 pixels wide (FFmpeg's palettegen/paletteuse graph). Ours goes
// through export_video in the native driver, as the host calls it.
//
// The machine is shared and busy: the two sides take turns RUNS times (5 unless given) and the
// medians of wall and CPU time (user + sys) are compared, with the load seen before each run.
// The outputs are checked too: frame counts and SSIM of our movie against FFmpeg's, and whether
// the GIFs are the same bytes.
//
//   build/bench/recording_export_bench [WORK_FOLDER] [RUNS]
//
// Recordings already in WORK_FOLDER (moving.mp4, still.mp4) are reused. KOVANE_NATIVE_DRIVER names
// another native driver to time (a build from before a change).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using kovane::bench::FileRun;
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
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

// The recording at WORK/NAME.mp4, made once by the fixture script.
fs::path recording(const fs::path& work, const std::string& name, bool still) {
  const fs::path kept = work / (name + ".mp4");
  if (fs::exists(kept)) return kept;
  std::printf("recording a minute of a %s screen through the host core...\n", still ? "still" : "moving");
  const std::string command = quote(fs::path(KOVANE_SOURCE_DIR) / "bench" / "recording_fixture.sh") + " " +
                              quote(KOVANE_HOST_DRIVER) + " " + quote(work / (name + "-session")) + " 60" +
                              (still ? " --still" : "") + " 2>/dev/null | tail -n 1";
  std::string made = output(command);
  while (!made.empty() && (made.back() == '\n' || made.back() == '\r')) made.pop_back();
  std::error_code ec;
  if (made.empty() || !fs::copy_file(made, kept, ec)) {
    std::printf("  the recording could not be made (%s)\n", made.c_str());
    return {};
  }
  return kept;
}

std::string nativeDriver() {
  const char* other = std::getenv("KOVANE_NATIVE_DRIVER");
  return other != nullptr && *other != 0 ? other : KOVANE_NATIVE_DRIVER;
}

FileRun ours(const fs::path& work, json params, const fs::path& out) {
  return kovane::bench::exportThroughDriver(nativeDriver(), work, std::move(params), out);
}

void print(const char* name, const Runs& side) {
  std::printf("  %-8s median %6.1f s wall (best %6.1f)  %6.1f s CPU  %6.0f MiB RSS  %8.2f MB  load %s%s\n", name,
              side.median(&Run::wall), side.best(), side.median(&Run::cpu), side.median(&Run::rssMiB),
              side.runs.empty() ? 0.0 : static_cast<double>(side.runs.back().bytes) / 1e6, side.loadList().c_str(),
              side.ok() ? "" : "  (failed)");
}

void ratios(const Runs& ours, const Runs& theirs) {
  std::printf("  ours / ffmpeg: wall %.2fx, CPU %.2fx (aim: at most 1.0x both)\n",
              ours.median(&Run::wall) / theirs.median(&Run::wall), ours.median(&Run::cpu) / theirs.median(&Run::cpu));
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

void benchRecording(const fs::path& work, const std::string& name, const fs::path& input, int count) {
  std::printf("\n%s recording: %s (seconds, frames: %s)\n", name.c_str(), input.c_str(), videoFacts(input).c_str());
  const json base = {{"input_path", input.string()}, {"container", "mp4"}, {"preset", "1080p"}};

  std::printf(" 1080p, no edits\n");
  const fs::path movie = work / (name + "-ours.mp4");
  const fs::path theirMovie = work / (name + "-ffmpeg.mp4");
  const auto [movies, theirMovies] = kovane::bench::inTurns(
      count, [&] { return ours(work, base, movie); },
      [&] {
        return kovane::bench::measureFile(kQuiet + "-i " + quote(input) + kX264 + kAac + quote(theirMovie), theirMovie);
      });
  print("ours", movies);
  print("ffmpeg", theirMovies);
  ratios(movies, theirMovies);
  std::printf("  seconds, frames: ours %s, ffmpeg %s; SSIM of ours against ffmpeg's %.5f\n", videoFacts(movie).c_str(),
              videoFacts(theirMovie).c_str(), ssim(movie, theirMovie));

  std::printf(" GIF, 15 fps, 960 px\n");
  json gifParams = base;
  gifParams["preset"] = "gif";
  gifParams["gif_fps"] = 15;
  gifParams["gif_max_width"] = 960;
  const fs::path gif = work / (name + "-ours.gif");
  const fs::path theirGif = work / (name + "-ffmpeg.gif");
  const auto [gifs, theirGifs] = kovane::bench::inTurns(
      count, [&] { return ours(work, gifParams, gif); },
      [&] {
        return kovane::bench::measureFile(
            kQuiet + "-i " + quote(input) + " -vf '" + kGifGraph + "' -loop 0 " + quote(theirGif), theirGif);
      });
  print("ours", gifs);
  print("ffmpeg", theirGifs);
  ratios(gifs, theirGifs);
  if (sameBytes(gif, theirGif)) {
    std::printf("  the GIFs are the same bytes\n");
  } else {
    // Pictures off the GIF's frame grid may be taken at another one of the times around them.
    std::printf("  the GIFs differ: PSNR of ours against ffmpeg's %.2f dB\n", psnr(gif, theirGif));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kovane-recording-export-bench";
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  fs::create_directories(work);
  std::printf("exports of real recordings against ffmpeg, %d runs each in turns, ours by %s; load %s", count,
              nativeDriver().c_str(), output("cut -d' ' -f1-3 /proc/loadavg").c_str());
  for (const auto& [name, still] : {std::pair{"moving", false}, std::pair{"still", true}}) {
    const fs::path input = recording(work, name, still);
    if (!input.empty()) benchRecording(work, name, input, count);
  }
  return 0;
}
