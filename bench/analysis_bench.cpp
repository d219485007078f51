// Media analysis on real work. Captions: 5 minutes of speech (FFmpeg's speech synthesiser on a
// movie's microphone track) transcribed through the native driver on one core, against real time,
// with its peak RSS, and how soon a cancel is answered mid-job. Levels: a 60-minute recording with
// two AAC tracks measured through the native driver, against FFmpeg mixing and resampling the
// same tracks; and the host's share of detect_silence (row, reply, search of 72,000 levels).
// Zoom planning: a 30-minute 60 fps cursor track with 300 clicks.
//
//   build/bench/analysis_bench [WORK_FOLDER]   (fixtures are made once and kept there)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "child_run.h"
#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/core.h"
#include "database/library_database.h"
#include "motion/plan.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "quiet_host.h"
#include "runtime/runtime.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace {

using namespace kovane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// These sizes go into the fixtures and into the figures printed later. makeFixtures only looks
// whether a file exists, so after a change here the old files must be deleted from the work
// folder.
constexpr double kSpeechSeconds = 300;
constexpr int kLevelsMinutes = 60;
constexpr int kTrackMinutes = 30;
constexpr int kTrackFps = 60;
constexpr int kClicks = 300;

// -nostdin keeps ffmpeg from consuming the terminal's input, and -y lets it replace a half-made
// intermediate file without asking.
const std::string kQuiet = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

bool make(const std::string& arguments) {
  return std::system((kQuiet + arguments).c_str()) == 0;
}

// For the shell; the path itself must not contain a single quote.
std::string quote(const fs::path& p) {
  return "'" + p.string() + "'";
}

void makeFixtures(const fs::path& work) {
  const fs::path speech = work / "speech-5min.mp4";
  if (!fs::exists(speech)) {
    std::printf("making 5 minutes of speech...\n");
    std::ofstream script(work / "script.txt");
    for (int i = 0; i < 14; ++i) {
      script << "The quick brown fox jumps over the lazy dog. Recording the screen is easy with this program. We "
                "press the button to start and press it again to stop. The video is saved in the library where we "
                "can trim it and add captions. Thank you for watching this short demonstration.\n";
    }
    // Closed before ffmpeg starts, or part of the text could still sit in the stream's buffer.
    script.close();
    // The picture is a small test pattern that only makes the file a movie; -t ends both streams
    // at 300 seconds.
    make("-f lavfi -i testsrc2=s=160x120:r=10 -f lavfi -i flite=textfile=" + quote(work / "script.txt") +
         ":voice=rms -map 0:v -map 1:a -t " + std::to_string(kSpeechSeconds) +
         " -c:v libx264 -preset ultrafast -c:a aac " + quote(speech));
  }
  const fs::path levels = work / "two-tracks-60min.mp4";
  if (!fs::exists(levels)) {
    std::printf("making a %d-minute recording with two AAC tracks (a few minutes)...\n", kLevelsMinutes);
    const int seconds = kLevelsMinutes * 60;
    // The two tracks are encoded side by side, then put in one file.
    std::thread microphone([&] {
      make(fmt::format("-f lavfi -i sine=f=300:r=48000:d={} -ac 2 -c:a aac {}", seconds, quote(work / "a.m4a")));
    });
    make(fmt::format("-f lavfi -i anoisesrc=r=48000:a=0.05:d={} -ac 2 -c:a aac {}", seconds, quote(work / "b.m4a")));
    // Both files must be finished before they are joined, since an m4a can't be read until its
    // index has been written.
    microphone.join();
    // The two -map options keep both tracks where ffmpeg would pick one audio stream by itself,
    // and -c copy joins them without encoding again.
    make("-i " + quote(work / "a.m4a") + " -i " + quote(work / "b.m4a") + " -map 0:a -map 1:a -c copy " +
         quote(levels));
    fs::remove(work / "a.m4a");
    fs::remove(work / "b.m4a");
  }
  const fs::path cursor = work / "cursor-30min.jsonl";
  if (!fs::exists(cursor)) {
    std::ofstream out(cursor);
    // A fixed seed, so a track made again with the same standard library has the same pointer
    // positions.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(0.05, 0.95);
    const int samples = kTrackMinutes * 60 * kTrackFps;
    // 30 minutes at 60 fps are 108,000 samples, so with 300 clicks there is one every 360 samples,
    // or 6 seconds.
    const int every = samples / kClicks;
    double x = 0.5, y = 0.5;
    for (int i = 0; i < samples; ++i) {
      if (i % 97 == 0) x = place(random), y = place(random);  // the pointer moves on now and then
      out << fmt::format(R"({{"t":{:.4f},"x":{:.4f},"y":{:.4f},"c":"arrow")", i / double(kTrackFps), x, y);
      // The button goes down in the middle of each stretch, first at sample 180 (3.0 s), and comes
      // up 6 samples later, 0.1 s on. Both lines add a field to the object still open from the
      // line above.
      if (i % every == every / 2) out << R"(,"down":"left")";
      if (i % every == every / 2 + 6) out << R"(,"up":"left")";
      out << "}\n";
    }
  }
}

// Answers "audio_levels" with a reply text read as the native layer's would be.
class LevelsReply : public native::NativeInvoker {
 public:
  explicit LevelsReply(std::string reply) : reply_(std::move(reply)) {}
  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json&) const override {
    // The text is decoded again at each call, so the cost of reading the reply is part of what
    // detect_silence is timed for.
    return native::decode_reply(method, reply_);
  }

 private:
  std::string reply_;
};

// Builds a core on an empty library below root, with the given invoker in place of the native
// layer. The order matters: the folder must exist before the database is opened, and the settings
// store needs the open database. A library that can't be opened throws, which ends the bench.
CoreRef makeCore(const fs::path& root, std::shared_ptr<native::NativeInvoker> invoker) {
  auto core = std::make_shared<Core>();
  core->paths = LibraryPaths::under(root / "data", root / "cache");
  fs::create_directories(core->paths.database_path.parent_path());
  auto db = database::open_library(core->paths.database_path);
  if (!db) throw std::runtime_error(db.error().display());
  core->db = *db;
  core->settings = std::make_shared<settings::SettingsStore>(core->db, settings::default_settings());
  core->native = std::move(invoker);
  core->host = std::make_shared<bench::QuietHost>();
  return core;
}

void addRecording(Core& core, const std::string& id, const fs::path& file, double duration, const std::string& extra) {
  auto added = core.db->with([&](database::Connection& c) {
    // The values are pasted into the SQL text, so none of them may contain a single quote. A
    // non-empty extra adds both the column name and its value, which keeps the two lists the same
    // length.
    return c.execute_batch(fmt::format(
        "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, duration, microphone_enabled{}) "
        "VALUES ('{}', '{}', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'completed', {}, 1{})",
        extra.empty() ? "" : ", cursor_track_path", id, file.string(), duration,
        extra.empty() ? "" : ", '" + extra + "'"));
  });
  if (!added) throw std::runtime_error(added.error().message);
}

double processCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timing {
  double wall = 0;  // milliseconds a run
  double cpu = 0;   // of every thread of this process
};

// Work of this process only, so the machine's other load shows as wall time, not as CPU.
template <class F>
Timing averageMilliseconds(int runs, F&& body) {
  // The first run counts like the others, without a warm-up, and runs must be above zero because
  // both totals are divided by it.
  const auto start = Clock::now();
  const double cpu = processCpuMilliseconds();
  for (int i = 0; i < runs; ++i) body();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs,
          (processCpuMilliseconds() - cpu) / runs};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kovane-analysis-bench";
  fs::create_directories(work);
  makeFixtures(work);
  const std::string driver = KOVANE_NATIVE_DRIVER;
  const fs::path speech = work / "speech-5min.mp4";
  const fs::path levels = work / "two-tracks-60min.mp4";

  std::printf("captions (%g s of speech, one core)\n", kSpeechSeconds);
  const std::string transcribe =
      R"({"method":"transcribe","params":{"job_id":"bench","path":")" + speech.string() + R"(","language":"en-US"}})";
  // taskset holds the driver to core 0, so the wall time is that of one core. The factor printed
  // is wall time over speech length: 30 s for the 300 s of speech shows as 0.10x, and less is
  // faster.
  const auto job = bench::measureWithOutput("echo '" + transcribe + "' | taskset -c 0 " + driver);
  std::printf("  whole job %7.1f s  %5.2fx real time  %6.1f s CPU  %6.1f MiB peak RSS  %s\n", job.wall,
              job.wall / kSpeechSeconds, job.cpu, job.rssMiB, job.ok ? "" : "(failed)");
  // A cancel 5 s in: the time from its request to the job's answer.
  const std::string cancel = R"({"method":"cancel_transcription","params":{"job_id":"bench"}})";
  // Both requests go down one pipe to the same driver process, the cancel 5 seconds after the job.
  const auto cancelled =
      bench::measureWithOutput("(echo '&" + transcribe + "'; sleep 5; echo '" + cancel + "') | " + driver + " -t");
  std::smatch stamps;
  double cancelAsked = -1, jobAnswered = -1;
  std::istringstream lines(cancelled.output);
  for (std::string line; std::getline(lines, line);) {
    // A reply line is two numbers and a JSON object; lines of another form are passed over. The
    // job's answer is known by its message and gives its second number, the cancel's by its null
    // result and gives its first. With 5000 for the cancel and 5040 for the job, 40 ms is printed.
    static const std::regex reply(R"(^(\d+) (\d+) (\{.*)$)");
    if (!std::regex_match(line, stamps, reply)) continue;
    if (stamps[3].str().find("Making captions was cancelled") != std::string::npos) jobAnswered = std::stod(stamps[2]);
    if (stamps[3].str() == R"({"ok":true,"result":null})") cancelAsked = std::stod(stamps[1]);
  }
  // Either value stays at -1 when its line never came, for instance when the job ended before the
  // cancel reached it. The start of the output is printed then instead of a meaningless
  // difference.
  if (cancelAsked < 0 || jobAnswered < 0) {
    std::printf("  the cancel was not seen:\n%s\n", cancelled.output.substr(0, 2000).c_str());
  } else {
    std::printf("  a cancel answered in %.0f ms\n", jobAnswered - cancelAsked);
  }

  std::printf("levels (%d minutes, two AAC tracks)\n", kLevelsMinutes);
  // Windows of 0.05 s over 3,600 s make the 72,000 levels that the silence search below goes
  // through.
  const std::string levelsRequest =
      R"({"method":"audio_levels","params":{"path":")" + levels.string() + R"(","window_seconds":0.05}})";
  const auto ours = bench::measureWithOutput("echo '" + levelsRequest + "' | " + driver);
  // The null output discards the result, so ffmpeg is timed for decoding, mixing and resampling
  // but not for writing a file.
  const auto ffmpeg =
      bench::measureWithOutput(kQuiet + "-i " + quote(levels) + " -filter_complex amix=inputs=2 -ar 16000 -f null -");
  std::printf("  ours   %6.2f s  %6.2f s CPU  %s\n", ours.wall, ours.cpu, ours.ok ? "" : "(failed)");
  std::printf("  ffmpeg %6.2f s  %6.2f s CPU  ours/ffmpeg %.2fx\n", ffmpeg.wall, ffmpeg.cpu, ours.wall / ffmpeg.wall);

  // The host's share of detect_silence on the same hour: the reply read, the row, the search.
  const std::string reply = [&] {
    // The reply is the first line of the output; without a newline, find gives npos and substr
    // takes the whole text.
    const auto newline = ours.output.find('\n');
    return ours.output.substr(0, newline);
  }();
  const fs::path root = work / "host";
  // A library left by an interrupted run would already hold the rows added below.
  fs::remove_all(root);
  auto core = makeCore(root, std::make_shared<LevelsReply>(reply));
  addRecording(*core, "hour", levels, kLevelsMinutes * 60.0, "");
  const Timing silence = averageMilliseconds(20, [&] {
    // The call is made anew in each run, and block_on waits for the handler's answer, so the whole
    // command falls within the timing.
    commands::Call call("detect_silence", nlohmann::json{{"recording_id", "hour"}}, core);
    auto answered = runtime::block_on(commands::find_command("detect_silence")->handler(call));
    if (!answered) std::printf("  detect_silence failed: %s\n", answered.error().json_text.c_str());
  });
  std::printf("  host share of detect_silence: %.1f ms (%.1f ms CPU)\n", silence.wall, silence.cpu);

  std::printf("zoom planning (%d minutes at %d fps, %d clicks)\n", kTrackMinutes, kTrackFps, kClicks);
  // The row names the 5-minute speech movie but states 30 minutes, the length of the cursor track
  // given with it.
  addRecording(*core, "track", speech, kTrackMinutes * 60.0, (work / "cursor-30min.jsonl").string());
  // Both hold what the last run found; a failed plan sets them to 0 and false, which shows up as
  // the message about the unread track.
  std::size_t zooms = 0;
  bool tracked = false;
  const Timing planning = averageMilliseconds(10, [&] {
    auto plan = motion::plan_zooms(*core, "track");
    zooms = plan ? plan->zooms.size() : 0;
    tracked = plan && plan->has_track;
  });
  if (!tracked) std::printf("  the cursor track was not read\n");
  std::printf("  %.1f ms (%.2f ms a minute; %.1f ms CPU), %zu zooms\n", planning.wall, planning.wall / kTrackMinutes,
              planning.cpu, zooms);
  // Only the library made for this run goes; the fixtures in the work folder stay for the next
  // one.
  fs::remove_all(root);
  return 0;
}
