// How long a stopped 60-second 1080p recording takes to reach the library: from stop_recording
// to "library://changed" (the move into the recordings folder, the thumbnail and the store) and to
// the end of the stop (the merge of its two sound tracks as well). The capture engine is stood in
// for by its answers; the file work, the thumbnail and the merge are the real native layer's.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// The real native layer, but for the capture session, which answers as a finished one would.
class Engine : public native::NativeInvoker {
 public:
  explicit Engine(fs::path movie) : movie_(std::move(movie)) {}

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
      fs::copy_file(movie_, output_);  // the capture as the engine leaves it
      return nlohmann::json{{"width", 1920}, {"height", 1080}, {"started", true}};
    }
    if (method == "stop_capture") {
      return nlohmann::json{{"output_path", output_},
                            {"duration_seconds", 60.0},
                            {"width", 1920},
                            {"height", 1080},
                            {"fps", 30.0},
                            {"codec", "h264"},
                            {"file_size", fs::file_size(output_)},
                            {"has_system_audio", true},
                            {"has_microphone", true},
                            {"frames_written", 1800}};
    }
    if (method.starts_with("update_") || method.ends_with("_capture_panel") || method == "set_desktop_icons_hidden") {
      return nlohmann::json(nullptr);
    }
    return native::invoke_sync(method, params);
  }

 private:
  fs::path movie_;
  mutable std::string output_;
};

fs::path scratch() {
  std::random_device entropy;
  fs::path dir = fs::temp_directory_path() / fmt::format("kovane-finish-bench-{}", entropy());
  fs::create_directories(dir);
  return dir;
}

// A 60 s 1080p H.264 recording with two AAC tracks (system audio and microphone), as a finished
// capture leaves it.
bool makeRecording(const fs::path& movie) {
  const std::string make = fmt::format(
      "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i "
      "sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000 -map 0:v -map 1:a "
      "-map 2:a -t 60 -c:v libx264 -preset ultrafast -b:v 6M -g 60 -c:a aac -b:a 160k -movflags +faststart '{}'",
      movie.string());
  return std::system(make.c_str()) == 0;
}

// One native step on a fresh copy of the recording, timed alone.
void NativeStep(benchmark::State& state, const char* method) {
  const fs::path dir = scratch();
  const fs::path movie = dir / "sixty.mp4";
  if (!makeRecording(movie)) {
    state.SkipWithError("ffmpeg could not make the 60 s recording");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    const fs::path copy = dir / fmt::format("copy{}.mp4", round++);
    fs::copy_file(movie, copy);
    nlohmann::json params{{"path", copy.string()}};
    if (std::string_view(method) == "generate_thumbnail") {
      params = {{"path", copy.string()},
                {"output_path", (dir / fmt::format("t{}.jpg", round)).string()},
                {"max_width", 640},
                {"time_seconds", 1.0}};
    }
    const auto begun = Clock::now();
    auto answer = native::invoke_sync(method, params);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begun).count());
    if (!answer) {
      state.SkipWithError(answer.error().display().c_str());
      return;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK_CAPTURE(NativeStep, thumbnail, "generate_thumbnail")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(NativeStep, merge_audio_tracks, "merge_audio_tracks")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void StopToLibrary(benchmark::State& state) {
  const fs::path dir = scratch();
  const fs::path movie = dir / "sixty.mp4";
  if (!makeRecording(movie)) {
    state.SkipWithError("ffmpeg could not make the 60 s recording");
    return;
  }
  auto host = std::make_shared<TimingHost>();
  auto core = build_core(dir / "data", dir / "cache", std::make_shared<Engine>(movie), host);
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
  double to_end = 0;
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
    const auto stop_answered = Clock::now();
    if (!stopped || !host->changed_at) {
      state.SkipWithError("the recording did not reach the library");
      return;
    }
    (void)recorder::acknowledge(**core);
    const double library_seconds = std::chrono::duration<double>(*host->changed_at - stop_asked).count();
    const double end_seconds = std::chrono::duration<double>(stop_answered - stop_asked).count();
    to_library += library_seconds;
    to_end += end_seconds;
    state.SetIterationTime(library_seconds);
  }
  state.counters["stop_to_library_ms"] = benchmark::Counter(to_library * 1000, benchmark::Counter::kAvgIterations);
  state.counters["stop_to_end_with_merge_ms"] = benchmark::Counter(to_end * 1000, benchmark::Counter::kAvgIterations);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(StopToLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
