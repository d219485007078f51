// How long a stopped recording takes to reach the library.
//
// Live, first: real recordings of a moving 1080p screen with sound (15 s and 3 minutes unless
// KOVANE_BENCH_LENGTHS says, e.g. "15,180"), made through the host driver as the program makes
// them, each stopped with stop_recording: from the call to "library://changed" (the row is in the
// library) and to its answer. Beside them, in turns, FFmpeg recording the same screen and sound
// (x11grab, libx264 veryfast, AAC) as long, from its SIGINT to its exit with the file closed.
// KOVANE_BENCH_RUNS rounds (3 unless given), medians, the load before each run. Our stop's own
// steps (KOVANE_STOP_TRACE's marks) are printed as medians too. It needs an X server and a sound
// server: without them it runs itself under tests/own_session.sh. KOVANE_BENCH_LIVE=0 leaves it out;
// --live runs only it.
//
// Then the file steps alone: a 1080p capture with its one sound track (the recording's sounds are
// mixed while recording), written fragmented with room for its index as the capture leaves it (one
// and ten minutes), goes through the native stop's end of the movie (its index written into that
// room), the move into the recordings folder, the thumbnail and the store. The capture engine's
// own work before the stop is stood in for; everything after it is the real code. The end of the
// movie is also timed alone, and beside it the copy a movie without room for its index would need.
//
//   recorder_finish_bench [--live] [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "fixture_library.h"
#include "host_export.h"
#include "lib/setup.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "quiet_host.h"
#include "recorder/recorder.h"
#include "recorder/start.h"
#include "recorder/stop.h"
#include "recorder_finish/native_steps.h"
#include "settings/settings_store.h"

namespace {

using namespace kovane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class TimingHost : public bench::QuietHost {
 public:
  void emit(std::string_view event, nlohmann::json) override {
    if (event != "library://changed") return;
    std::lock_guard lock(mutex);
    changed_at = Clock::now();
  }

  std::mutex mutex;
  std::optional<Clock::time_point> changed_at;
};

// A copy of the capture, on the disk already: a recording's file is written over its minutes and
// the system has long flushed most of it by the stop, while a fresh copy would leave the whole file
// to the first flush of the finish.
void copyToDisk(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to);
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The real native layer, but for the capture session: start leaves the fragmented capture where
// the recorder asked for it, and stop makes it a regular movie as the writer does at its
// end, then answers with its facts.
class Engine : public native::NativeInvoker {
 public:
  Engine(fs::path capture, double seconds) : capture_(std::move(capture)), seconds_(seconds) {}

  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    if (method == "check_permissions") {
      return nlohmann::json{{"screen_recording", "granted"},
                            {"microphone", "granted"},
                            {"camera", "granted"},
                            {"input_monitoring", "granted"}};
    }
    if (method == "enumerate_displays") {
      return nlohmann::json::array({{{"id", 1},
                                     {"name", "Screen"},
                                     {"width", 1920.0},
                                     {"height", 1080.0},
                                     {"pixel_width", 1920},
                                     {"pixel_height", 1080},
                                     {"scale_factor", 1.0},
                                     {"refresh_rate", 60.0},
                                     {"is_main", true},
                                     {"frame", {{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}}}});
    }
    if (method == "start_capture") {
      output_ = params.at("output_path").get<std::string>();
      copyToDisk(capture_, output_);
      return nlohmann::json{{"width", 1920}, {"height", 1080}, {"started", true}};
    }
    if (method == "stop_capture") {
      const auto begun = Clock::now();
      if (auto failed = bench::make_regular_movie(output_); !failed.empty()) {
        return std::unexpected(AppError::internal(failed));
      }
      movie_end_seconds = std::chrono::duration<double>(Clock::now() - begun).count();
      return nlohmann::json{{"output_path", output_},
                            {"duration_seconds", seconds_},
                            {"width", 1920},
                            {"height", 1080},
                            {"fps", 30.0},
                            {"codec", "h264"},
                            {"file_size", fs::file_size(output_)},
                            {"has_system_audio", true},
                            {"has_microphone", true},
                            {"frames_written", static_cast<int>(seconds_ * 30)}};
    }
    if (method.starts_with("update_") || method.ends_with("_capture_panel") || method == "set_desktop_icons_hidden") {
      return nlohmann::json(nullptr);
    }
    return native::invoke_sync(method, params);
  }

  mutable double movie_end_seconds = 0;

 private:
  fs::path capture_;
  double seconds_;
  mutable std::string output_;
};

fs::path scratch() {
  std::random_device entropy;
  fs::path dir = fs::temp_directory_path() / fmt::format("kovane-finish-bench-{}", entropy());
  fs::create_directories(dir);
  return dir;
}

// A 1080p H.264 capture at the bit rate a 1080p30 recording gets (6.2 Mbit/s) with its one AAC
// track (two tones mixed), fragmented every 2 s as the writer leaves it; made once per length and
// kept between runs (making ten minutes of it takes a few minutes).
const fs::path& capture(int seconds) {
  static std::map<int, fs::path> made;
  static const fs::path dir = fs::temp_directory_path() / "kovane-finish-bench-captures";
  auto found = made.find(seconds);
  if (found != made.end()) return found->second;
  fs::create_directories(dir);
  const fs::path path = dir / fmt::format("mixed-{}.mp4", seconds);
  if (fs::exists(path)) return made.emplace(seconds, path).first->second;
  const std::string make = fmt::format(
      "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i "
      "sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000 -filter_complex "
      "'[1:a][2:a]amix=inputs=2:normalize=0[a]' -map 0:v -map '[a]' -t {} -c:v libx264 -preset ultrafast -tune "
      "zerolatency -b:v 6200k -g 60 -c:a aac -b:a 160k -metadata:s:a:0 handler_name=Sound "
      "-movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 2000000 -f mp4 '{}'",
      seconds, path.string());
  if (std::system(make.c_str()) != 0) fs::remove(path);
  return made.emplace(seconds, path).first->second;
}

// The capture as the writer leaves it: with the room for its index after the first one.
const fs::path& source(benchmark::State& state) {
  static std::map<int, fs::path> made;
  const int seconds = static_cast<int>(state.range(0));
  auto found = made.find(seconds);
  if (found != made.end()) return found->second;
  const fs::path& plain = capture(seconds);
  const fs::path path = plain.parent_path() / fmt::format("roomy-{}.mp4", seconds);
  if (!fs::exists(path) && fs::exists(plain) && !bench::add_index_room(plain.string(), path.string()).empty()) {
    fs::remove(path);
  }
  return made.emplace(seconds, path).first->second;
}

// One file step on a fresh copy of the capture, timed alone.
template <class Step>
void TimeStep(benchmark::State& state, Step step) {
  const fs::path& made = source(state);
  if (!fs::exists(made)) {
    state.SkipWithError("ffmpeg could not make the capture");
    return;
  }
  const fs::path dir = scratch();
  for (auto _ : state) {
    const fs::path copy = dir / "capture.mp4";
    fs::remove(copy);
    copyToDisk(made, copy);
    const auto begun = Clock::now();
    const std::string failed = step(copy.string());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begun).count());
    if (!failed.empty()) {
      state.SkipWithError(failed.c_str());
      break;
    }
  }
  state.counters["megabytes"] = static_cast<double>(fs::file_size(made)) / 1e6;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Argument: the recording's seconds.
void RecordingLengths(benchmark::internal::Benchmark* b) {
  b->Arg(60)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

void FinalIndex(benchmark::State& state) {
  TimeStep(state, &bench::make_regular_movie);
}
BENCHMARK(FinalIndex)->Apply(RecordingLengths);

void CopyRewrite(benchmark::State& state) {
  TimeStep(state, &bench::copy_as_regular_movie);
}
BENCHMARK(CopyRewrite)->Apply(RecordingLengths);

void StopToLibrary(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const fs::path& made = source(state);
  if (!fs::exists(made)) {
    state.SkipWithError("ffmpeg could not make the capture");
    return;
  }
  const fs::path dir = scratch();
  auto host = std::make_shared<TimingHost>();
  auto engine = std::make_shared<Engine>(made, seconds);
  auto core = build_core(dir / "data", dir / "cache", engine, host);
  if (!core) {
    state.SkipWithError(core.error().display().c_str());
    return;
  }
  auto stored = (*core)->settings->write([&](const settings::Settings& current) -> AppResult<settings::Settings> {
    settings::Settings next = current;
    next.storage.recordings_dir = (dir / "Recordings").string();
    next.recording.hide_app_while_recording = false;
    next.notifications.enabled = false;
    return next;
  });
  if (!stored) return;
  native::SystemInfo info;
  info.supports_screen_capture_kit = info.supports_system_audio = info.supports_microphone_capture = true;
  (*core)->system->set(info);

  double to_library = 0;
  double movie_end = 0;
  for (auto _ : state) {
    recorder::RecordingConfig config;
    config.source = recorder::CaptureSource::display(1);
    config.system_audio = config.microphone = true;
    auto started = runtime::block_on(recorder::start(*core, config));
    if (!started) {
      state.SkipWithError(started.error().display().c_str());
      return;
    }
    host->changed_at.reset();
    const auto stop_asked = Clock::now();
    auto stopped = runtime::block_on(recorder::stop(*core));
    if (!stopped || !host->changed_at) {
      state.SkipWithError("the recording did not reach the library");
      return;
    }
    (void)recorder::acknowledge(**core);
    const double seconds_to_library = std::chrono::duration<double>(*host->changed_at - stop_asked).count();
    to_library += seconds_to_library;
    movie_end += engine->movie_end_seconds;
    state.SetIterationTime(seconds_to_library);
  }
  state.counters["stop_to_library_ms"] = benchmark::Counter(to_library * 1000, benchmark::Counter::kAvgIterations);
  state.counters["of_which_movie_end_ms"] = benchmark::Counter(movie_end * 1000, benchmark::Counter::kAvgIterations);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(StopToLibrary)->Apply(RecordingLengths);

}  // namespace

// ---- Live: Stop on real recordings, beside FFmpeg's SIGINT ----
namespace {

using kovane::bench::FileRun;
using kovane::bench::HostSession;
using kovane::bench::Runs;

std::string environment(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0 ? value : fallback;
}

std::vector<int> lengths() {
  std::vector<int> out;
  std::istringstream list(environment("KOVANE_BENCH_LENGTHS", "15,180"));
  for (std::string item; std::getline(list, item, ',');) {
    if (const int seconds = std::atoi(item.c_str()); seconds > 0) out.push_back(seconds);
  }
  return out;
}

// A child of our own, started without a shell and ended by its pid.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> words;
    for (auto& word : argv) words.push_back(word.data());
    words.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, words[0], &files, nullptr, words.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() { end(SIGTERM); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool ok() const { return pid_ > 0; }
  // Sends the signal and waits for the child's exit; its exit status (-1 when it did not exit).
  int end(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The marks of one stop in the driver's log from `offset` on: each step's seconds after "stop asked".
std::vector<std::pair<std::string, double>> stopSteps(const fs::path& log, std::uintmax_t offset) {
  std::ifstream in(log);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::pair<std::string, double>> steps;
  std::optional<double> asked;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("kovane-stop ")) continue;
    const auto space = line.find(' ', 12);
    if (space == std::string::npos) continue;
    const double at = std::strtod(line.c_str() + 12, nullptr);
    const std::string step = line.substr(space + 1);
    if (step == "stop asked") asked = at;
    if (asked) steps.emplace_back(step, at - *asked);
  }
  return steps;
}

class LiveStop {
 public:
  explicit LiveStop(const fs::path& work) : work_(work) {
    fs::create_directories(work_ / "data" / "com.kovane.capture");
    fs::create_directories(work_ / "home");
    const std::vector<std::pair<std::string, std::string>> env{{"HOME", (work_ / "home").string()},
                                                               {"XDG_DATA_HOME", (work_ / "data").string()},
                                                               {"XDG_CONFIG_HOME", (work_ / "config").string()},
                                                               {"XDG_CACHE_HOME", (work_ / "cache").string()},
                                                               {"XDG_STATE_HOME", (work_ / "state").string()},
                                                               {"KOVANE_STOP_TRACE", "1"}};
    host_ = std::make_unique<HostSession>(environment("KOVANE_HOST_DRIVER", KOVANE_HOST_DRIVER),
                                          work_ / "data" / "com.kovane.capture", env,
                                          kovane::bench::HostOptions{.display = true, .log = log()});
    if (!host_->ok() || !host_->ask("complete_onboarding", nlohmann::json::object())) return;
    auto displays = host_->ask("list_displays", nlohmann::json::object());
    if (!displays || !(*displays)["ok"].get<bool>() || (*displays)["result"].empty()) return;
    display_ = (*displays)["result"][0]["id"];
  }

  bool ok() const { return !display_.is_null(); }
  fs::path log() const { return work_ / "host.log"; }

  // One recording of `seconds`, stopped: the run's wall time is Stop to the row in the library.
  FileRun record(int seconds) {
    FileRun run;
    const nlohmann::json config{{"source", {{"type", "display"}, {"display_id", display_}}},
                                {"resolution", "auto"},
                                {"fps", 30},
                                {"quality", "high"},
                                {"codec", "h264"},
                                {"container", "mp4"},
                                {"bitrate_kbps", nullptr},
                                {"keyframe_interval_seconds", 2.0},
                                {"system_audio", true},
                                {"microphone", true},
                                {"microphone_id", nullptr},
                                {"show_cursor", true},
                                {"title", "stop bench"}};
    auto started = host_->ask("start_recording", {{"config", config}});
    if (!started || !(*started)["ok"].get<bool>()) {
      std::fprintf(stderr, "  start_recording failed: %s\n", started ? started->dump().c_str() : "no answer");
      return run;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::error_code ec;
    const std::uintmax_t offset = fs::file_size(log(), ec);
    auto stopped = host_->askTimed("stop_recording", nlohmann::json::object(), "library://changed");
    run.ok = stopped.answer && (*stopped.answer)["ok"].get<bool>() && stopped.event.has_value();
    if (!run.ok) {
      std::fprintf(stderr, "  stop_recording failed: %s\n", stopped.answer ? stopped.answer->dump().c_str() : "-");
      return run;
    }
    run.wall = *stopped.event;
    answered.push_back(stopped.answered);
    for (const auto& [step, at] : stopSteps(log(), ec ? 0 : offset)) {
      if (std::find(order.begin(), order.end(), step) == order.end()) order.push_back(step);
      steps[step].push_back(at);
    }
    (void)host_->ask("acknowledge_recorder", nlohmann::json::object());
    return run;
  }

  std::vector<double> answered;
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> steps;

 private:
  fs::path work_;
  std::unique_ptr<HostSession> host_;
  nlohmann::json display_;
};

// FFmpeg recording the same screen and sound for `seconds`: the run's wall time is its SIGINT to
// its exit, the file closed.
FileRun ffmpegRecord(const fs::path& work, int seconds) {
  FileRun run;
  const fs::path out = work / "ffmpeg.mp4";
  fs::remove(out);
  Child ffmpeg({"ffmpeg",
                "-nostdin",
                "-loglevel",
                "error",
                "-y",
                "-f",
                "x11grab",
                "-framerate",
                "30",
                "-video_size",
                "1920x1080",
                "-i",
                environment("DISPLAY"),
                "-f",
                "pulse",
                "-i",
                environment("KOVANE_TEST_SINK") + ".monitor",
                "-c:v",
                "libx264",
                "-preset",
                "veryfast",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-b:a",
                "160k",
                out.string()});
  if (!ffmpeg.ok()) return run;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto interrupted = Clock::now();
  const int exited = ffmpeg.end(SIGINT);
  run.wall = since(interrupted);
  std::error_code ec;
  run.bytes = fs::file_size(out, ec);
  // 255: it ended on the signal, having closed its file as it does at its end.
  run.ok = (exited == 0 || exited == 255) && !ec && run.bytes > 0 &&
           kovane::bench::commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                        kovane::bench::quote(out)) != "";
  fs::remove(out, ec);
  return run;
}

void printSide(const char* name, const char* what, const Runs& side) {
  std::printf("  %-7s %-32s median %.3f s (best %.3f)  load %s%s\n", name, what, side.median(&kovane::bench::Run::wall),
              side.best(), side.loadList().c_str(), side.ok() ? "" : "  (failed)");
}

int runLive() {
  const fs::path work = scratch();
  // A moving screen, and a tone as the system sound that the virtual microphone hears too.
  Child screen({"ffplay", "-loglevel", "quiet", "-noborder", "-left", "0", "-top", "0", "-x", "1920", "-y", "1080",
                "-f", "lavfi", "testsrc2=size=1920x1080:rate=30", "-an"});
  Child tone({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000",
              "-f", "pulse", "-device", environment("KOVANE_TEST_SINK"), "kovane tone"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int rounds = std::max(1, std::atoi(environment("KOVANE_BENCH_RUNS", "3").c_str()));
  int status = 0;
  for (const int seconds : lengths()) {
    LiveStop ours(work / fmt::format("ours-{}", seconds));
    if (!ours.ok()) {
      std::printf("the host driver could not record (see %s)\n", ours.log().c_str());
      return 1;
    }
    std::printf("\nStop on a %d s recording of a moving 1080p30 screen with sound, %d runs each in turns\n", seconds,
                rounds);
    std::fflush(stdout);
    const auto [mine, theirs] = kovane::bench::inTurns(
        rounds, [&] { return ours.record(seconds); }, [&] { return ffmpegRecord(work, seconds); });
    printSide("ours", "Stop -> row in the library", mine);
    std::printf("  %-7s %-32s median %.3f s\n", "", "stop_recording answered", median(ours.answered));
    printSide("ffmpeg", "SIGINT -> file closed", theirs);
    const double floor = theirs.median(&kovane::bench::Run::wall);
    if (floor > 0) {
      std::printf("  ours / ffmpeg: row %.2fx, answered %.2fx (aim: the row under 0.4 s)\n",
                  mine.median(&kovane::bench::Run::wall) / floor, median(ours.answered) / floor);
    }
    std::printf("  our steps, median seconds after Stop:\n");
    for (const auto& step : ours.order) std::printf("    %6.3f  %s\n", median(ours.steps[step]), step.c_str());
    std::fflush(stdout);
    if (!mine.ok() || !theirs.ok()) status = 1;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool liveOnly = argc > 1 && std::string(argv[1]) == "--live";
  if (liveOnly || environment("KOVANE_BENCH_LIVE", "1") != "0") {
    int status = 0;
    if (!environment("KOVANE_TEST_SINK").empty()) {
      status = runLive();
    } else {
      // An X server and a sound server of its own, for the live part alone.
      const std::string self = fs::read_symlink("/proc/self/exe").string();
      const std::string line = std::string(KOVANE_SOURCE_DIR) + "/tests/own_session.sh '" + self + "' --live";
      status = std::system(line.c_str());
    }
    if (liveOnly) return status == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
