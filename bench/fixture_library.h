#pragma once

// The recordings the export benchmarks work on, made the way a user makes them: the host core
// records the screen on servers of its own (bench/recording_fixture.sh), once, and the recording
// stays in its work folder with the library it was stored in, which the benchmarks' host core
// then runs on. Needs KOVANE_SOURCE_DIR and KOVANE_HOST_DRIVER from the build.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_export.h"
#include "side_by_side.h"

namespace kovane::bench {

// What a shell command printed on its standard output.
inline std::string commandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

// What it printed, without the line ends at its end.
inline std::string commandLine(const std::string& command) {
  std::string text = commandOutput(command);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The program named by the environment variable, else the one built beside the benchmark.
inline std::string driverOr(const char* variable, const char* fallback) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != 0 ? other : fallback;
}

// Whether KOVANE_BENCH_CASES, when given, holds the case's name.
inline bool caseWanted(const std::string& name) {
  const char* only = std::getenv("KOVANE_BENCH_CASES");
  return only == nullptr || *only == 0 || std::string(only).find(name) != std::string::npos;
}

struct FixtureRecording {
  std::string name;  // WORK/NAME.mp4, its library in WORK/NAME-session
  int seconds = 60;
  bool still = false;      // a still screen instead of a moving one
  std::string resolution;  // the recorder's resolution setting; empty: the screen's own
};

// The recording at WORK/NAME.mp4, made once by the fixture script; empty when it could not be made.
inline std::filesystem::path fixtureRecording(const std::filesystem::path& work, const FixtureRecording& wanted) {
  namespace fs = std::filesystem;
  const fs::path kept = work / (wanted.name + ".mp4");
  const fs::path session = work / (wanted.name + "-session");
  if (fs::exists(kept) && fs::exists(session / "data")) return kept;
  std::printf("recording %d s of a %s screen through the host core...\n", wanted.seconds,
              wanted.still ? "still" : "moving");
  fs::remove_all(session);
  fs::remove(kept);
  const std::string resolution =
      wanted.resolution.empty() ? "" : "KOVANE_FIXTURE_RESOLUTION=" + quote(wanted.resolution) + " ";
  const std::string command = resolution + quote(fs::path(KOVANE_SOURCE_DIR) / "bench" / "recording_fixture.sh") + " " +
                              quote(KOVANE_HOST_DRIVER) + " " + quote(session) + " " + std::to_string(wanted.seconds) +
                              (wanted.still ? " --still" : "") + " 2>/dev/null | tail -n 1";
  const std::string made = commandLine(command);
  std::error_code ec;
  if (made.empty() || !fs::copy_file(made, kept, ec)) {
    std::printf("  the recording could not be made (%s)\n", made.c_str());
    return {};
  }
  return kept;
}

// The host core (KOVANE_HOST_DRIVER, else the one built) on a fixture's library, with the folders
// the recording was made with.
inline std::unique_ptr<HostSession> hostOnFixture(const std::filesystem::path& session) {
  std::vector<std::pair<std::string, std::string>> env{{"HOME", (session / "home").string()},
                                                       {"XDG_DATA_HOME", (session / "data").string()},
                                                       {"XDG_CONFIG_HOME", (session / "config").string()},
                                                       {"XDG_CACHE_HOME", (session / "cache").string()},
                                                       {"XDG_STATE_HOME", (session / "state").string()}};
  return std::make_unique<HostSession>(driverOr("KOVANE_HOST_DRIVER", KOVANE_HOST_DRIVER),
                                       session / "data" / "com.kovane.capture", env);
}

// The fixture's recording in its library (the exports of earlier runs are there too).
inline std::string fixtureRecordingId(HostSession& host) {
  auto listed = host.ask("list_recordings", {{"query", {{"section", "all"}, {"search", nullptr}}}});
  if (!listed || !(*listed)["ok"].get<bool>()) return {};
  nlohmann::json list = (*listed)["result"];
  if (list.is_string()) list = nlohmann::json::parse(list.get<std::string>(), nullptr, false);
  for (const auto& r : list) {
    if (r.value("title", "") == "fixture") return r.value("id", "");
  }
  return {};
}

}  // namespace kovane::bench
