// How soon a recording begins: the start call's answer and the movie's first picture, with the load
// beside them. Whether a recording keeps every picture: 20 s of a 1920x1080 display showing a 30 fps
// moving picture shows 600 different pictures; how many this program and ffmpeg's x11grab keep.
// What a recording costs: 20 s of a 1920x1080 display with moving content and a tone playing,
// recorded at 30 fps as H.264 with the system sound by this program and, in the same run, by
// ffmpeg's x11grab with PulseAudio's monitor and the same preset, bit rate and key-frame interval.
// Prints CPU seconds (user + system), peak resident memory, frames written and dropped for both,
// and the ratios; then the same with one of the program's own windows over the screen (the
// composed path), both recorders held to two cores, and this program on a still screen against a
// moving one. Last, sound against pictures: 60 s of a square that flashes white while a beep
// plays, once a second, recorded with the system sound; the offset of each beep from its flash over
// the minute, and how far it drifts. And the live recording against x11grab in turns: a minute of a
// moving 1920x1080 screen at 30 fps with sound, the CPU ratio, the pictures each keeps (counted with
// mpdecimate), and how far the file of a recording killed with SIGKILL trails the screen, each with
// the load beside it ("load=N" adds N spinning processes to that part, to see it on a busier machine).
//
// It starts a private X server and sound server of its own; run it with `make bench` (all of it),
// or alone with the argument "start", "frames", "cost", "sync", "live" or "quality" for one part.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <xcb/xcb.h>
#include <nlohmann/json.hpp>

#include "kovane_native.h"
#include "side_by_side.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kSeconds = 20;
constexpr int kFps = 30;
constexpr std::int64_t kBitrate = 6'000'000;

struct Cost {
  double cpuSeconds = 0;
  double peakMegabytes = 0;
  std::uint64_t written = 0;
  std::uint64_t dropped = 0;
};

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

pid_t spawn(const std::vector<std::string>& argv, const char* output = "/dev/null") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// Everything a child writes into `fd` until it closes it.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

void stop(pid_t pid) {
  if (pid <= 0) return;  // never a process group
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

Cost costOf(const rusage& usage) {
  Cost cost;
  cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return cost;
}

void pinToTwoCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  CPU_SET(1, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// This program's recorder, in a child process of its own so its costs are its own. `ready` runs
// in the parent with the child's pid before the child starts recording.
// The start request of a bench recording of the main display, or of its area at the given size.
json startRequest(const fs::path& output, int width, int height, int fps, std::int64_t bitrate, bool systemAudio,
                  bool wholeDisplay = false) {
  json source = {
      {"type", "area"}, {"display_id", 0}, {"rect", {{"x", 0}, {"y", 0}, {"width", width}, {"height", height}}}};
  if (wholeDisplay) source = {{"type", "display"}, {"display_id", 0}};
  json request = {{"method", "start_capture"},
                  {"params",
                   {{"session_id", "bench"},
                    {"output_path", output.string()},
                    {"container", "mp4"},
                    {"source", source},
                    {"video",
                     {{"width", width},
                      {"height", height},
                      {"fps", fps},
                      {"codec", "h264"},
                      {"bitrate", bitrate},
                      {"keyframe_interval_seconds", 2}}},
                    {"audio", {{"system_audio", systemAudio}, {"microphone", false}}},
                    {"cursor", {{"show_cursor", true}}}}}};
  // The first display of the list, whatever its identifier.
  char* displays = kovane_native_invoke(R"({"method":"enumerate_displays"})");
  auto list = json::parse(displays, nullptr, false);
  kovane_native_free_string(displays);
  if (!list.is_discarded() && list["ok"] == true) request["params"]["source"]["display_id"] = list["result"][0]["id"];
  return request;
}

// Records for `seconds` in this process; the stop reply, or null when the start failed.
json recordHere(const json& request, int seconds) {
  char* started = kovane_native_invoke(request.dump().c_str());
  const bool ok = json::parse(started, nullptr, false).value("ok", false);
  if (!ok) std::fprintf(stderr, "start failed: %s\n", started);
  kovane_native_free_string(started);
  if (!ok) return nullptr;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  char* stopped = kovane_native_invoke(R"({"method":"stop_capture"})");
  auto reply = json::parse(stopped, nullptr, false);
  kovane_native_free_string(stopped);
  return reply;
}

Cost recordWithKovane(const fs::path& output, bool twoCores, const std::function<void(pid_t)>& ready = {},
                      int seconds = kSeconds) {
  int report[2];
  int go[2];
  if (pipe(report) != 0 || pipe(go) != 0) return {};
  std::fflush(stdout);  // the child must not print what the parent had buffered
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    close(go[1]);
    char signal = 0;
    if (read(go[0], &signal, 1) != 1) _exit(4);
    if (twoCores) pinToTwoCores();
    const auto stopped = recordHere(startRequest(output, 1920, 1080, kFps, kBitrate, true, true), seconds);
    if (stopped.is_null()) _exit(2);
    const std::string text = stopped.dump();
    if (::write(report[1], text.data(), text.size()) < 0) _exit(3);
    _exit(0);
  }
  close(report[1]);
  close(go[0]);
  if (ready) ready(child);
  if (::write(go[1], "g", 1) != 1) return {};
  close(go[1]);
  const std::string text = readAll(report[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Cost cost = costOf(usage);
  const auto result = json::parse(text, nullptr, false);
  if (!result.is_discarded() && result.value("ok", false)) {
    cost.written = result["result"]["frames_written"];
    cost.dropped = result["result"]["frames_dropped"];
  }
  return cost;
}

Cost recordWithFfmpeg(const fs::path& output, const std::string& display, bool twoCores, int seconds = kSeconds) {
  const fs::path log = output.string() + ".log";
  std::vector<std::string> argv = {"ffmpeg",
                                   "-nostdin",
                                   "-y",
                                   "-f",
                                   "x11grab",
                                   "-framerate",
                                   std::to_string(kFps),
                                   "-video_size",
                                   "1920x1080",
                                   "-i",
                                   display + ".0+0,0",
                                   "-f",
                                   "pulse",
                                   "-i",
                                   "kovane_bench.monitor",
                                   "-t",
                                   std::to_string(seconds),
                                   "-c:a",
                                   "aac",
                                   "-b:a",
                                   "160k",
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "veryfast",
                                   "-b:v",
                                   std::to_string(kBitrate),
                                   "-g",
                                   std::to_string(kFps * 2),
                                   "-pix_fmt",
                                   "yuv420p",
                                   output.string()};
  if (twoCores) argv.insert(argv.begin(), {"taskset", "-c", "0,1"});
  const pid_t pid = spawn(argv, log.c_str());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Cost cost = costOf(usage);
  const auto frames = shell(
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
      "-of csv=p=0 '" +
      output.string() + "'");
  cost.written = frames.empty() ? 0 : std::stoull(frames);
  // ffmpeg counts what it duplicated and dropped to hold the frame rate on its status line.
  const auto stats = shell("tail -c 2000 '" + log.string() + "'");
  std::smatch match;
  std::string::const_iterator from = stats.begin();
  while (std::regex_search(from, stats.end(), match, std::regex(R"(drop=\s*([0-9]+))"))) {
    cost.dropped = std::stoull(match[1]);
    from = match.suffix().first;
  }
  return cost;
}

void print(const char* title, const Cost& ours, const Cost& theirs) {
  std::printf("\n%s\n", title);
  std::printf("  %-22s %10s %10s %10s %10s\n", "", "CPU s", "peak MiB", "written", "dropped");
  std::printf("  %-22s %10.2f %10.1f %10llu %10llu\n", "kovane capture", ours.cpuSeconds, ours.peakMegabytes,
              static_cast<unsigned long long>(ours.written), static_cast<unsigned long long>(ours.dropped));
  std::printf("  %-22s %10.2f %10.1f %10llu %10llu\n", "ffmpeg x11grab", theirs.cpuSeconds, theirs.peakMegabytes,
              static_cast<unsigned long long>(theirs.written), static_cast<unsigned long long>(theirs.dropped));
  if (ours.written + ours.dropped > 0 && theirs.written > 0) {
    std::printf("  CPU per picture taken: ours %.1f ms, ffmpeg %.1f ms\n",
                1000 * ours.cpuSeconds / static_cast<double>(ours.written + ours.dropped),
                1000 * theirs.cpuSeconds / static_cast<double>(theirs.written + theirs.dropped));
  }
  if (theirs.cpuSeconds > 0 && theirs.peakMegabytes > 0) {
    std::printf("  ratio (ours / ffmpeg): CPU %.2fx, peak memory %.2fx\n", ours.cpuSeconds / theirs.cpuSeconds,
                ours.peakMegabytes / theirs.peakMegabytes);
  }
  std::fflush(stdout);
}

// The picture number a moving picture shows in its top-left corner: kCounterBits squares of
// kCounterSquare pixels, white for a set bit, lowest first; big enough to survive the encoding.
constexpr int kCounterBits = 16;
constexpr int kCounterSquare = 64;

// Where the moving picture writes the monotonic time (ns) of its picture 0: picture n is on the
// screen from n frame times after it.
fs::path movingClock(const fs::path& dir) {
  return dir / "moving.t0";
}

// A moving picture over the whole screen at `fps`, shown until the process is stopped: a second of
// ffmpeg's test pattern, each picture put into the X server once as a pixmap and then copied onto a
// window in turn. Every picture differs from the last over the whole screen, as a video does, yet
// showing one costs this process almost nothing, so the picture keeps its rate on a loaded machine
// (a player decoding and scaling a video would fall behind and show fewer pictures). Each picture
// carries its number, counted on the clock (one that falls behind skips numbers, as a player does),
// so a movie's last picture tells when the screen showed it.
[[noreturn]] void showMovingPicture(const fs::path& dir, int fps) {
  constexpr int kWidth = 1920, kHeight = 1080;
  const fs::path raw = dir / "moving.bgra";
  shell(
      fmt::format("ffmpeg -nostdin -loglevel quiet -y -f lavfi -i testsrc2=size={}x{}:rate={} -frames:v {} "
                  "-pix_fmt bgra -f rawvideo '{}'",
                  kWidth, kHeight, fps, fps, raw.string()));
  const auto frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::vector<std::uint8_t> pixels(frameBytes);
  FILE* in = std::fopen(raw.c_str(), "rb");
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (in == nullptr || xcb_connection_has_error(c)) _exit(1);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t attributes[] = {1};  // override-redirect: exactly where it is put
  xcb_create_window(c, screen->root_depth, window, screen->root, 0, 0, kWidth, kHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, attributes);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  const xcb_gcontext_t white = xcb_generate_id(c);
  const xcb_gcontext_t black = xcb_generate_id(c);
  xcb_create_gc(c, white, window, XCB_GC_FOREGROUND, &screen->white_pixel);
  xcb_create_gc(c, black, window, XCB_GC_FOREGROUND, &screen->black_pixel);
  std::vector<xcb_pixmap_t> pictures;
  constexpr int kRows = 64;  // rows a request carries, well under the request size limit
  while (std::fread(pixels.data(), 1, frameBytes, in) == frameBytes) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, window, kWidth, kHeight);
    for (int y = 0; y < kHeight; y += kRows) {
      const int rows = std::min(kRows, kHeight - y);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, kWidth, rows, 0, static_cast<std::int16_t>(y), 0,
                    screen->root_depth, static_cast<std::uint32_t>(kWidth * rows * 4),
                    pixels.data() + static_cast<std::size_t>(y) * kWidth * 4);
    }
    pictures.push_back(pixmap);
    xcb_flush(c);
  }
  std::fclose(in);
  fs::remove(raw);
  if (pictures.empty()) _exit(1);
  const auto interval = std::chrono::nanoseconds(1'000'000'000 / fps);
  const auto t0 = std::chrono::steady_clock::now();
  {
    const fs::path clock = movingClock(dir);
    std::ofstream(clock.string() + ".part") << t0.time_since_epoch().count() << "\n";
    fs::rename(clock.string() + ".part", clock);
  }
  for (std::int64_t shown = -1;;) {
    const std::int64_t n = (std::chrono::steady_clock::now() - t0) / interval;
    if (n != shown) {
      shown = n;
      xcb_copy_area(c, pictures[static_cast<std::size_t>(n) % pictures.size()], window, gc, 0, 0, 0, 0, kWidth,
                    kHeight);
      xcb_rectangle_t on[kCounterBits];
      xcb_rectangle_t off[kCounterBits];
      std::uint32_t ons = 0, offs = 0;
      for (int bit = 0; bit < kCounterBits; ++bit) {
        const xcb_rectangle_t square{static_cast<std::int16_t>(bit * kCounterSquare), 0, kCounterSquare,
                                     kCounterSquare};
        if ((n >> bit) & 1) {
          on[ons++] = square;
        } else {
          off[offs++] = square;
        }
      }
      xcb_poly_fill_rectangle(c, window, white, ons, on);
      xcb_poly_fill_rectangle(c, window, black, offs, off);
      // The server has shown it before the next one is due.
      free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    std::this_thread::sleep_until(t0 + (n + 1) * interval);
  }
}

pid_t startMovingPicture(const fs::path& dir, int fps) {
  fs::remove(movingClock(dir));
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) showMovingPicture(dir, fps);
  // Ready once the pictures are in the server and the first is shown.
  for (int i = 0; i < 600 && !fs::exists(movingClock(dir)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return child;
}

// The pictures of a movie whose content differs from the one before (a picture taken again, or
// taken before the screen showed the next one, counts once).
std::uint64_t distinctPictures(const fs::path& movie) {
  const auto out = shell("ffmpeg -hide_banner -nostdin -i '" + movie.string() +
                         "' -vf mpdecimate=hi=64*12:lo=64*5:frac=0.1 -fps_mode passthrough -f null - 2>&1");
  std::smatch match;
  std::uint64_t frames = 0;
  std::string::const_iterator from = out.begin();
  while (std::regex_search(from, out.end(), match, std::regex(R"(frame=\s*([0-9]+))"))) {
    frames = std::stoull(match[1]);
    from = match.suffix().first;
  }
  return frames;
}

std::string loadNow() {
  const std::string load = shell("cut -d' ' -f1 /proc/loadavg");
  return load.substr(0, load.find('\n'));
}

// Pictures against the screen's own rate: 20 s of a 30 fps moving picture shows 600 different
// pictures; how many of them each recorder keeps, and what it costs.
void measureFrames(const fs::path& dir, const std::string& display) {
  const pid_t content = startMovingPicture(dir, kFps);
  std::printf("\npictures of a %d fps moving picture over %d s (%d different pictures shown)\n", kFps, kSeconds,
              kFps * kSeconds);
  for (int round = 0; round < 2; ++round) {
    const std::string before = loadNow();
    const auto ours = recordWithKovane(dir / "frames.mp4", false);
    const std::string between = loadNow();
    const auto theirs = recordWithFfmpeg(dir / "x11grab.mp4", display, false);
    const std::string after = loadNow();
    std::printf("  round %d (load %s, %s, %s):\n", round + 1, before.c_str(), between.c_str(), after.c_str());
    std::printf("    kovane capture: written %llu, dropped %llu, different %llu; CPU %.2f s, peak %.1f MiB\n",
                static_cast<unsigned long long>(ours.written), static_cast<unsigned long long>(ours.dropped),
                static_cast<unsigned long long>(distinctPictures(dir / "frames.mp4")), ours.cpuSeconds,
                ours.peakMegabytes);
    std::printf("    ffmpeg x11grab: written %llu, dropped %llu, different %llu; CPU %.2f s, peak %.1f MiB\n",
                static_cast<unsigned long long>(theirs.written), static_cast<unsigned long long>(theirs.dropped),
                static_cast<unsigned long long>(distinctPictures(dir / "x11grab.mp4")), theirs.cpuSeconds,
                theirs.peakMegabytes);
    std::fflush(stdout);
    fs::remove(dir / "frames.mp4");
    fs::remove(dir / "x11grab.mp4");
  }
  stop(content);
}

// How soon a recording begins: from the start call to its answer, and to the moment of the movie's
// first picture (the stop's end on the recording clock less the movie's length), with the system
// sound and a microphone, in a process of its own; its first recording and the later ones.
void measureStart(const fs::path& dir) {
  constexpr int kRecordings = 6;
  const pid_t tone =
      spawn({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000",
             "-f", "pulse", "-buffer_duration", "50", "-device", "kovane_bench", "bench tone"});
  const pid_t content = startMovingPicture(dir, kFps);
  std::printf("\nstart of a 1920x1080 recording with system sound and microphone (load %s)\n", loadNow().c_str());
  int report[2];
  if (pipe(report) != 0) return;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    std::string lines;
    for (int i = 0; i < kRecordings; ++i) {
      auto request = startRequest(dir / fmt::format("start{}.mp4", i), 1920, 1080, kFps, kBitrate, true, true);
      request["params"]["audio"]["microphone"] = true;
      const auto sent = std::chrono::steady_clock::now();
      char* started = kovane_native_invoke(request.dump().c_str());
      const auto answered = std::chrono::steady_clock::now();
      const bool ok = json::parse(started, nullptr, false).value("ok", false);
      kovane_native_free_string(started);
      if (!ok) _exit(2);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto stopSent = std::chrono::steady_clock::now();
      char* stopped = kovane_native_invoke(R"({"method":"stop_capture"})");
      const auto reply = json::parse(stopped, nullptr, false);
      kovane_native_free_string(stopped);
      if (!reply.value("ok", false)) _exit(3);
      const double duration = reply["result"]["duration_seconds"];
      const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
      lines += fmt::format("{} {}\n", ms(answered - sent), ms(stopSent - sent) - 1000 * duration);
      fs::remove(dir / fmt::format("start{}.mp4", i));
    }
    if (::write(report[1], lines.data(), lines.size()) < 0) _exit(4);
    _exit(0);
  }
  close(report[1]);
  const std::string text = readAll(report[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  std::istringstream lines(text);
  int i = 0;
  for (double answer = 0, picture = 0; lines >> answer >> picture; ++i) {
    std::printf("  recording %d%s: answered after %.0f ms, first picture %.0f ms after the call\n", i + 1,
                i == 0 ? " (the process's first)" : "", answer, picture);
  }
  if (i < kRecordings) std::printf("  a recording failed (%d)\n", WEXITSTATUS(status));
  std::printf("  load after: %s; the recorder's CPU %.2f s for all\n", loadNow().c_str(), costOf(usage).cpuSeconds);
  std::fflush(stdout);
  stop(content);
  stop(tone);
}

// The times at which a column of "time,value" lines (ffprobe's csv) turns on.
std::vector<double> onsets(const std::string& csv, const std::function<bool(double)>& on) {
  std::vector<double> out;
  std::istringstream lines(csv);
  std::string line;
  bool was = false;
  while (std::getline(lines, line)) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const char* value = line.c_str() + comma + 1;
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    const bool is = end != value && on(v);
    if (is && !was) out.push_back(std::strtod(line.c_str(), nullptr));
    was = is;
  }
  return out;
}

// Sound against pictures over a minute: a flash and a beep start together once a second in the
// source, so each beep's offset from its flash in the movie should stay where it began.
void measureSync(const fs::path& dir) {
  constexpr int kSyncSeconds = 60;
  const pid_t source =
      spawn({"ffplay", "-loglevel", "quiet", "-noborder", "-left", "0", "-top", "0", "-f", "lavfi", "-i",
             "color=black:s=320x240:r=60[b];color=white:s=320x240:r=60[w];"
             "[b][w]overlay=enable='lt(mod(t,1),0.1)'[out0];"
             "sine=f=1000:r=48000,volume=enable='gte(mod(t,1),0.1)':volume=0[out1]"});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const fs::path movie = dir / "sync.mp4";
  const auto stopped = recordHere(startRequest(movie, 320, 240, 60, 1'000'000, true), kSyncSeconds);
  stop(source);
  std::printf("\nsound against pictures: %d s, a flash and a beep once a second\n", kSyncSeconds);
  if (stopped.is_null() || !stopped.value("ok", false)) {
    std::printf("  the recording failed: %s\n", stopped.dump().c_str());
    return;
  }
  const auto flashes =
      onsets(shell("ffprobe -v error -f lavfi 'movie=" + movie.string() +
                   ",signalstats' -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0"),
             [](double luma) { return luma > 128; });
  // Sound in 2 ms steps.
  const auto beeps = onsets(shell("ffprobe -v error -f lavfi 'amovie=" + movie.string() +
                                  ",asetnsamples=n=96,astats=metadata=1:reset=1' -show_entries "
                                  "frame=pts_time:frame_tags=lavfi.astats.Overall.RMS_level -of csv=p=0"),
                            [](double db) { return db > -40; });
  std::vector<std::pair<double, double>> offsets;  // flash time, beep minus flash
  for (double flash : flashes) {
    double best = 1e9;
    for (double beep : beeps) {
      if (std::abs(beep - flash) < std::abs(best)) best = beep - flash;
    }
    if (std::abs(best) < 0.5) offsets.emplace_back(flash, best);
  }
  if (offsets.size() < 10) {
    std::printf("  too few flashes and beeps found (%zu, %zu)\n", flashes.size(), beeps.size());
    return;
  }
  // The drift is the median of the slopes between every two pairs (Theil-Sen): a flash the
  // recorder caught late in its first second (while the encoder warms up) is one odd offset that
  // would tilt a least-squares line by tens of milliseconds, but moves a median hardly at all.
  std::vector<double> slopes;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    for (std::size_t j = i + 1; j < offsets.size(); ++j) {
      const double dt = offsets[j].first - offsets[i].first;
      if (dt > 0) slopes.push_back((offsets[j].second - offsets[i].second) / dt);
    }
  }
  auto median = [](std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  const double slope = median(slopes);
  auto medianOver = [&](double from, double to) {
    std::vector<double> within;
    for (const auto& [t, o] : offsets) {
      if (t >= from && t < to) within.push_back(1000 * o);
    }
    return median(within);
  };
  const double end = offsets.back().first;
  std::printf(
      "  %zu flashes, %zu beeps, %zu pairs; offset (sound - picture), median of the first 10 s %.1f ms, of the last "
      "10 s %.1f ms, largest %.1f ms\n",
      flashes.size(), beeps.size(), offsets.size(), medianOver(0, 10), medianOver(end - 10, end + 1),
      1000 * std::max_element(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
               return std::abs(a.second) < std::abs(b.second);
             })->second);
  std::printf("  drift over the minute (median slope): %.1f ms\n", 1000 * slope * kSyncSeconds);
  std::fflush(stdout);
}

// What each recorder costs, on the plain screen (all cores, then two) and composed, and this one on
// a still screen.
void measureCost(const fs::path& dir, const std::string& display) {
  std::printf(
      "\ncapture cost: %d s of 1920x1080 at %d fps with the system sound, H.264 veryfast, %lld bit/s, key frame every "
      "2 s\n",
      kSeconds, kFps, static_cast<long long>(kBitrate));
  const pid_t tone = spawn({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i",
                            "sine=f=440:sample_rate=48000", "-f", "pulse", "-device", "kovane_bench", "bench tone"});
  // A moving picture over the whole screen at the recorders' frame rate.
  const pid_t content = startMovingPicture(dir, kFps);

  print("plain screen, all cores", recordWithKovane(dir / "ours.mp4", false),
        recordWithFfmpeg(dir / "ffmpeg.mp4", display, false));
  fs::remove(dir / "ours.mp4");
  fs::remove(dir / "ffmpeg.mp4");

  print("plain screen, two cores", recordWithKovane(dir / "ours.mp4", true),
        recordWithFfmpeg(dir / "ffmpeg.mp4", display, true));
  fs::remove(dir / "ours.mp4");
  fs::remove(dir / "ffmpeg.mp4");

  // A window of the recorder's over the screen: the composed path. The window is marked as the
  // recorder's by its process id, which the child inherits from this process.
  const pid_t own = spawn({"ffplay", "-loglevel", "quiet", "-noborder", "-left", "200", "-top", "200", "-window_title",
                           "kovane bench own", "-f", "lavfi", "-i", "color=c=red:size=400x300:rate=5"});
  std::string id;
  for (int attempt = 0; attempt < 60 && id.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    id = shell("xwininfo -name 'kovane bench own' 2>/dev/null | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'");
  }
  const std::string window = id.substr(0, id.find('\n'));
  const auto composed = recordWithKovane(dir / "own.mp4", false, [&](pid_t recorder) {
    shell("xprop -id " + window + " -f _NET_WM_PID 32c -set _NET_WM_PID " + std::to_string(recorder));
  });
  stop(own);
  print("own window over the screen (composed), all cores", composed,
        recordWithFfmpeg(dir / "ffmpeg.mp4", display, false));
  fs::remove(dir / "own.mp4");
  fs::remove(dir / "ffmpeg.mp4");

  const auto moving = recordWithKovane(dir / "moving.mp4", false);
  stop(content);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto still = recordWithKovane(dir / "still.mp4", false);
  std::printf("\nthis program, still screen against moving (all cores): CPU %.2f s against %.2f s, %.2fx\n",
              still.cpuSeconds, moving.cpuSeconds, moving.cpuSeconds > 0 ? still.cpuSeconds / moving.cpuSeconds : 0);
  std::fflush(stdout);
  stop(tone);
}

// The number the moving picture's last picture in a movie carries; none when the movie has no
// picture that can be read.
std::optional<std::int64_t> lastPictureNumber(const fs::path& movie) {
  const std::string row = shell(fmt::format(
      "ffmpeg -v error -nostdin -i '{}' -an -vf crop={}:{}:0:0,scale={}:1:flags=area,format=gray -f rawvideo - "
      "2>/dev/null",
      movie.string(), kCounterBits * kCounterSquare, kCounterSquare, kCounterBits));
  if (row.size() < static_cast<std::size_t>(kCounterBits)) return std::nullopt;
  const std::string last = row.substr(row.size() - kCounterBits);
  std::int64_t n = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    if (static_cast<unsigned char>(last[static_cast<std::size_t>(bit)]) >= 128) n |= std::int64_t{1} << bit;
  }
  return n;
}

std::int64_t monotonicNanos() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Processes that only spin, to raise the load to what a recording must stand; stopped by `stop`.
std::vector<pid_t> spinners(int count) {
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      for (std::uint64_t spin = 0;; ++spin) asm volatile("" : "+r"(spin));
    }
    if (child > 0) pids.push_back(child);
  }
  return pids;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The live recorder against ffmpeg's x11grab on a minute of a moving 1920x1080 screen at 30 fps
// with sound, in turns: CPU, memory and the pictures each keeps (mpdecimate's count), with the
// load before each run. Then how much of the moving screen a recording killed with SIGKILL has
// lost: the time from the picture in the file's last whole fragment (its number tells when the
// screen showed it) to the kill. `extraLoad` spinning processes run all the while.
void measureLive(const fs::path& dir, const std::string& display, int extraLoad) {
  constexpr int kLiveSeconds = 60;
  const char* roundsText = std::getenv("KOVANE_BENCH_ROUNDS");
  const int rounds = roundsText != nullptr ? std::max(1, std::atoi(roundsText)) : 3;
  const pid_t tone = spawn({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i",
                            "sine=f=440:sample_rate=48000", "-f", "pulse", "-device", "kovane_bench", "bench tone"});
  const pid_t content = startMovingPicture(dir, kFps);
  std::int64_t t0 = 0;
  std::ifstream(movingClock(dir)) >> t0;
  const std::int64_t interval = 1'000'000'000 / kFps;
  const auto spinning = spinners(extraLoad);
  std::this_thread::sleep_for(std::chrono::seconds(extraLoad > 0 ? 20 : 0));  // the load average catches up

  std::printf(
      "\nlive recording: %d s of a moving 1920x1080 screen at %d fps with sound, H.264 veryfast %lld bit/s, %d "
      "rounds in turns%s\n",
      kLiveSeconds, kFps, static_cast<long long>(kBitrate), rounds,
      extraLoad > 0 ? fmt::format(", {} spinning processes besides", extraLoad).c_str() : "");
  std::vector<double> ourDistinct, theirDistinct, ourDropped, theirDropped;
  auto asRun = [](const Cost& cost) {
    kovane::bench::FileRun run;
    run.cpu = cost.cpuSeconds;
    run.rssMiB = cost.peakMegabytes;
    run.ok = cost.written > 0;
    return run;
  };
  const auto [ours, theirs] = kovane::bench::inTurns(
      rounds,
      [&] {
        const auto cost = recordWithKovane(dir / "live.mp4", false, {}, kLiveSeconds);
        ourDistinct.push_back(static_cast<double>(distinctPictures(dir / "live.mp4")));
        ourDropped.push_back(static_cast<double>(cost.dropped));
        fs::remove(dir / "live.mp4");
        return asRun(cost);
      },
      [&] {
        const auto cost = recordWithFfmpeg(dir / "x11grab.mp4", display, false, kLiveSeconds);
        theirDistinct.push_back(static_cast<double>(distinctPictures(dir / "x11grab.mp4")));
        theirDropped.push_back(static_cast<double>(cost.dropped));
        fs::remove(dir / "x11grab.mp4");
        return asRun(cost);
      });
  using kovane::bench::Run;
  std::printf("  %-16s %8s %9s %9s %9s   %s\n", "", "CPU s", "peak MiB", "distinct", "dropped", "loads");
  std::printf("  %-16s %8.2f %9.1f %9.0f %9.0f   %s\n", "kovane capture", ours.median(&Run::cpu),
              ours.median(&Run::rssMiB), median(ourDistinct), median(ourDropped), ours.loadList().c_str());
  std::printf("  %-16s %8.2f %9.1f %9.0f %9.0f   %s\n", "ffmpeg x11grab", theirs.median(&Run::cpu),
              theirs.median(&Run::rssMiB), median(theirDistinct), median(theirDropped), theirs.loadList().c_str());
  if (theirs.median(&Run::cpu) > 0 && median(theirDistinct) > 0) {
    std::printf("  ratio (ours / ffmpeg, medians): CPU %.2fx, distinct pictures %.2fx (%d shown)\n",
                ours.median(&Run::cpu) / theirs.median(&Run::cpu), median(ourDistinct) / median(theirDistinct),
                kLiveSeconds * kFps);
  }
  std::fflush(stdout);

  // Killed at times that fall at every phase of the fragments and the frame times.
  constexpr int kKills = 7;
  std::vector<double> losses;
  std::string loads;
  for (int k = 0; k < kKills; ++k) {
    const auto after = std::chrono::milliseconds(5000 + 373 * k);
    const fs::path movie = dir / fmt::format("killed{}.mp4", k);
    loads += fmt::format("{}{:.0f}", k == 0 ? "" : " ", kovane::bench::loadAverage());
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      char* started = kovane_native_invoke(startRequest(movie, 1920, 1080, kFps, kBitrate, true, true).dump().c_str());
      if (!json::parse(started, nullptr, false).value("ok", false)) _exit(2);
      for (;;) pause();
    }
    std::this_thread::sleep_for(after);
    const std::int64_t killed = monotonicNanos();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const auto n = lastPictureNumber(movie);
    fs::remove(movie);
    if (!n) {
      std::printf("  kill %d: no picture could be read from the file\n", k + 1);
      continue;
    }
    losses.push_back(static_cast<double>(killed - (t0 + *n * interval)) / 1e9);
  }
  if (!losses.empty()) {
    std::string each;
    for (double l : losses) each += fmt::format("{}{:.2f}", each.empty() ? "" : " ", l);
    std::printf(
        "  killed with SIGKILL %zu times: the file trails the screen by %s s; median %.2f s, most %.2f s "
        "(loads %s)\n",
        losses.size(), each.c_str(), median(losses), *std::max_element(losses.begin(), losses.end()), loads.c_str());
  }
  std::fflush(stdout);
  for (pid_t spinner : spinning) {
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);
  }
  stop(content);
  stop(tone);
}

// The screen's 30 pictures as the moving picture shows them (BGRA, without the number).
std::vector<std::vector<std::uint8_t>> screenPictures(const fs::path& dir) {
  constexpr int kWidth = 1920, kHeight = 1080;
  const fs::path raw = dir / "reference.bgra";
  shell(fmt::format(
      "ffmpeg -nostdin -loglevel quiet -y -f lavfi -i testsrc2=size={}x{}:rate={} -frames:v {} -pix_fmt bgra -f "
      "rawvideo '{}'",
      kWidth, kHeight, kFps, kFps, raw.string()));
  std::vector<std::vector<std::uint8_t>> pictures;
  FILE* in = std::fopen(raw.c_str(), "rb");
  if (in == nullptr) return pictures;
  for (std::vector<std::uint8_t> picture(static_cast<std::size_t>(kWidth) * kHeight * 4);
       std::fread(picture.data(), 1, picture.size(), in) == picture.size();) {
    pictures.push_back(picture);
  }
  std::fclose(in);
  fs::remove(raw);
  return pictures;
}

struct Likeness {
  double psnr = 0;  // dB, over R, G and B
  double ssim = 0;  // of the luma, over 8x8 windows
  std::uint64_t pictures = 0;
};

// How close a movie of the moving picture comes to the screen: each of its pictures against the
// screen picture its number names, below the rows of the number.
Likeness likenessToScreen(const fs::path& movie, const std::vector<std::vector<std::uint8_t>>& screen) {
  constexpr int kWidth = 1920, kHeight = 1080;
  Likeness likeness;
  if (screen.empty()) return likeness;
  FILE* decoded =
      popen(fmt::format("ffmpeg -v error -nostdin -i '{}' -an -f rawvideo -pix_fmt rgb24 - 2>/dev/null", movie.string())
                .c_str(),
            "r");
  if (decoded == nullptr) return likeness;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  double squared = 0;
  double samples = 0;
  double ssimSum = 0;
  std::uint64_t windows = 0;
  const auto luma = [](int r, int g, int b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
  while (std::fread(rgb.data(), 1, rgb.size(), decoded) == rgb.size()) {
    std::int64_t n = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
      const std::size_t at =
          (static_cast<std::size_t>(kCounterSquare / 2) * kWidth + bit * kCounterSquare + kCounterSquare / 2) * 3;
      if (rgb[at + 1] >= 128) n |= std::int64_t{1} << bit;
    }
    const auto& picture = screen[static_cast<std::size_t>(n) % screen.size()];
    ++likeness.pictures;
    for (int y0 = kCounterSquare; y0 + 8 <= kHeight; y0 += 8) {
      for (int x0 = 0; x0 + 8 <= kWidth; x0 += 8) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        for (int y = y0; y < y0 + 8; ++y) {
          for (int x = x0; x < x0 + 8; ++x) {
            const std::uint8_t* a = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const std::uint8_t* b = &picture[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            const int dr = a[0] - b[2], dg = a[1] - b[1], db = a[2] - b[0];
            squared += dr * dr + dg * dg + db * db;
            const double la = luma(a[0], a[1], a[2]);
            const double lb = luma(b[2], b[1], b[0]);
            sa += la;
            sb += lb;
            saa += la * la;
            sbb += lb * lb;
            sab += la * lb;
          }
        }
        samples += 8 * 8 * 3;
        constexpr double kC1 = (0.01 * 255) * (0.01 * 255), kC2 = (0.03 * 255) * (0.03 * 255);
        const double ma = sa / 64, mb = sb / 64;
        const double va = saa / 64 - ma * ma, vb = sbb / 64 - mb * mb, cov = sab / 64 - ma * mb;
        ssimSum += ((2 * ma * mb + kC1) * (2 * cov + kC2)) / ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
        ++windows;
      }
    }
  }
  pclose(decoded);
  if (samples > 0 && squared > 0) likeness.psnr = 10 * std::log10(255.0 * 255.0 / (squared / samples));
  if (windows > 0) likeness.ssim = ssimSum / static_cast<double>(windows);
  return likeness;
}

// Quality at the same settings: 20 s of the moving picture recorded by this program and by x11grab,
// each movie against the screen.
void measureQuality(const fs::path& dir, const std::string& display) {
  const pid_t content = startMovingPicture(dir, kFps);
  const auto screen = screenPictures(dir);
  const double before = kovane::bench::loadAverage();
  recordWithKovane(dir / "quality.mp4", false);
  const auto ours = likenessToScreen(dir / "quality.mp4", screen);
  const double between = kovane::bench::loadAverage();
  recordWithFfmpeg(dir / "quality-x11grab.mp4", display, false);
  const auto theirs = likenessToScreen(dir / "quality-x11grab.mp4", screen);
  stop(content);
  std::printf("\nlikeness to the screen, %d s of the moving picture at %lld bit/s (loads %.0f, %.0f)\n", kSeconds,
              static_cast<long long>(kBitrate), before, between);
  std::printf("  kovane capture: PSNR %.2f dB, SSIM %.4f over %llu pictures\n", ours.psnr, ours.ssim,
              static_cast<unsigned long long>(ours.pictures));
  std::printf("  ffmpeg x11grab: PSNR %.2f dB, SSIM %.4f over %llu pictures\n", theirs.psnr, theirs.ssim,
              static_cast<unsigned long long>(theirs.pictures));
  std::fflush(stdout);
  fs::remove(dir / "quality.mp4");
  fs::remove(dir / "quality-x11grab.mp4");
}

}  // namespace

// With no argument every part runs; "start", "frames", "cost", "sync", "live" or "quality" runs only that one;
// "load=N" adds N spinning processes to the live part.
int main(int argc, char** argv) {
  bool start = argc < 2;
  bool frames = argc < 2;
  bool cost = argc < 2;
  bool sync = argc < 2;
  bool live = argc < 2;
  bool quality = argc < 2;
  int extraLoad = 0;
  for (int i = 1; i < argc; ++i) {
    live = live || std::string_view(argv[i]) == "live";
    quality = quality || std::string_view(argv[i]) == "quality";
    if (std::string_view(argv[i]).starts_with("load=")) extraLoad = std::atoi(argv[i] + 5);
    start = start || std::string_view(argv[i]) == "start";
    frames = frames || std::string_view(argv[i]) == "frames";
    cost = cost || std::string_view(argv[i]) == "cost";
    sync = sync || std::string_view(argv[i]) == "sync";
  }
  const fs::path dir = fs::temp_directory_path() / fmt::format("kovane-capture-bench-{}", getpid());
  fs::create_directories(dir);
  std::string display;
  pid_t server = -1;
  for (int n = 91; n < 99 && server < 0; ++n) {
    if (fs::exists(fmt::format("/tmp/.X11-unix/X{}", n))) continue;
    display = fmt::format(":{}", n);
    server = spawn({"Xvfb", display, "-screen", "0", "1920x1080x24", "-noreset", "-nolisten", "tcp"});
  }
  if (server < 0) {
    std::fprintf(stderr, "no X server could be started\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  // A sound server of our own with a null output, whose monitor is the recorded system sound.
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  fs::create_directories(dir / "home");
  setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  const pid_t sound = spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                             "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=kovane_bench",
                             "--load=module-virtual-source source_name=kovane_bench_mic master=kovane_bench.monitor"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf("(the machine has %u cores; load average now: %s)", std::thread::hardware_concurrency(),
              shell("cut -d' ' -f1-3 /proc/loadavg").c_str());
  if (start) measureStart(dir);
  if (frames) measureFrames(dir, display);
  if (cost) measureCost(dir, display);
  if (sync) measureSync(dir);
  if (live) measureLive(dir, display, extraLoad);
  if (quality) measureQuality(dir, display);
  stop(sound);
  stop(server);
  fs::remove_all(dir);
  return 0;
}
