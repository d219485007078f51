// How long a stopped recording takes to reach the library: from stop_recording to
// "library://changed", which now comes once the file is final. A 1080p capture with its one sound
// track (the recording's sounds are mixed while recording), written fragmented with room for its
// index as the capture leaves it (one and ten minutes), goes through the native stop's end of the
// movie (its index written into that room), the move into the recordings folder, the thumbnail and
// the store. The capture engine's own work before the stop is stood in for; everything after it is
// the real code. The end of the movie is also timed alone, and beside it the copy a movie without
// room for its index would need.
//
//   recorder_finish_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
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

BENCHMARK_MAIN();
