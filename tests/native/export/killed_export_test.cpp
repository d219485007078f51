// A process killed in the middle of an export leaves nothing at the output path, whatever the
// writer: only its hidden working file, which the next start sweeps away.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kovane_working_files.h"
#include "native/export/export_support.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so the driver runs
// with the test's own environment.
extern char** environ;

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the driver on one request and kills it once the export reports progress; false when no
// progress came.
bool killAfterFirstProgress(const fs::path& requestFile) {
  // out[0] is the end the test reads, and out[1] the end that becomes the driver's standard
  // output.
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child carries out these actions in the order they are added: the request becomes its
  // standard input, the pipe its output, and its error output is dropped.
  posix_spawn_file_actions_addopen(&files, 0, requestFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&files, out[0]);
  char driver[] = KOVANE_NATIVE_DRIVER;
  char* argv[] = {driver, nullptr};
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, driver, &files, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&files);
  // The parent must give up its own write end. Otherwise a driver that exits without progress
  // would never bring end of file, and fgets would wait forever.
  close(out[1]);
  bool progressed = false;
  if (spawned) {
    // The stream takes over out[0], so fclose closes it here, while the branch without a child
    // closes the descriptor itself.
    FILE* lines = fdopen(out[0], "r");
    char line[4096];
    // Reading stops at the first line that mentions progress or at the end of the output. A line
    // over 4095 characters arrives in pieces, each searched separately.
    while (!progressed && fgets(line, sizeof line, lines) != nullptr) {
      progressed = std::string(line).find("export_progress") != std::string::npos;
    }
    // SIGKILL can't be caught, so the driver gets no chance to clean up. Waiting for it afterwards
    // reaps it and ensures it has ended before the caller looks at the folder.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fclose(lines);
  } else {
    close(out[0]);
  }
  return progressed;
}

TEST(KilledExport, NothingIsLeftAtTheOutputPath) {
  testing::ScratchDir dir;
  const fs::path input = dir.path() / "long.mp4";
  // Eight seconds at 30 frames a second make 240 frames, with keyframes at most 30 frames apart.
  ASSERT_TRUE(testing::runFfmpeg(
      "-f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 "
      "-c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p -c:a aac -shortest '" +
      input.string() + "'"));
  struct Case {
    const char* name;
    const char* file;
    json params;
    const char* method = "export_video";
  };
  // The project case lists this clip twice, which makes 16 seconds of material.
  const json take = {{"kind", "recording"},
                     {"input_path", input.string()},
                     {"trim_start_seconds", 0},
                     {"trim_end_seconds", 8},
                     {"mute", false},
                     {"edits", {{"cuts", json::array()}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}}}};
  const Case cases[] = {
      {"movie", "movie.mp4", {{"preset", "high_quality"}}},
      {"size target",
       "target.mp4",
       {{"preset", "1080p"}, {"target", {{"video_kbps", 2000}, {"audio_kbps", 128}, {"max_height", 720}}}}},
      {"GIF", "loop.gif", {{"preset", "gif"}, {"gif_fps", 20}, {"gif_max_width", 1280}}},
      {"copy of parts", "parts.mp4", {{"preset", "passthrough"}, {"trim_start_seconds", 1}}},
      {"copy with a cut",
       "cut.mp4",
       {{"preset", "passthrough"},
        {"edits",
         {{"cuts", {{{"start", 1.5}, {"end", 2.5}}}}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}}}}},
      {"project", "project.mp4", {{"preset", "high_quality"}, {"clips", {take, take}}}, "export_sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = dir.path() / c.file;
    json params = {{"job_id", c.name}, {"output_path", output.string()}, {"container", "mp4"}};
    // A project names its input inside each clip, so only export_video gets one at the top level.
    if (std::string(c.method) == "export_video") params["input_path"] = input.string();
    params.update(c.params);
    const fs::path request = dir.path() / "request.json";
    // The temporary stream is closed at the end of this statement, so the request is fully on disk
    // before the driver opens it. Each case overwrites the last one's request.
    std::ofstream(request) << json{{"method", c.method}, {"params", params}}.dump() << "\n";
    // Without this check, a driver that failed before starting its export would also leave no
    // output and seem to pass.
    ASSERT_TRUE(killAfterFirstProgress(request));
    EXPECT_FALSE(fs::exists(output));
  }
  // What is left besides the input and the request is hidden working files of the killed drivers.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "long.mp4" || name == "request.json") continue;
    // The folder is shared by all the cases, so this one pass covers what every killed driver
    // left.
    EXPECT_TRUE(working_files::maker_of(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace kovane::native
