#pragma once

// Runs of ours beside the same work done by another tool, on a shared and busy machine: the two
// sides take turns (who goes first alternates), each run keeps the load seen before it, and
// figures are read as medians of wall and CPU time.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_run.h"

namespace kovane::bench {

struct FileRun : Run {
  std::uintmax_t bytes = 0;
};

inline std::string quote(const std::filesystem::path& p) {
  return "'" + p.string() + "'";
}

// The command's run and the size of the file it wrote (a run that wrote nothing failed).
inline FileRun measureFile(const std::string& command, const std::filesystem::path& output) {
  std::filesystem::remove(output);
  FileRun run{measure(command)};
  std::error_code ec;
  run.bytes = std::filesystem::file_size(output, ec);
  run.ok = run.ok && !ec && run.bytes > 0;
  return run;
}

// export_video through the native driver (which waits for the export's end), its request written
// into `work`.
inline FileRun exportThroughDriver(const std::string& driver, const std::filesystem::path& work, nlohmann::json params,
                                   const std::filesystem::path& output) {
  params["job_id"] = "bench";
  params["output_path"] = output.string();
  const std::filesystem::path request = work / "request.json";
  std::ofstream(request) << nlohmann::json{{"method", "export_video"}, {"params", params}}.dump() << "\n";
  return measureFile(quote(driver) + " < " + quote(request) + " > /dev/null 2>&1", output);
}

// The one-minute load average now.
inline double loadAverage() {
  double one = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0;
    std::fclose(f);
  }
  return one;
}

// Runs of one side of a case, and the load before each.
struct Runs {
  std::vector<FileRun> runs;
  std::vector<double> loads;

  double median(double Run::*field) const {
    std::vector<double> values;
    for (const FileRun& r : runs) values.push_back(r.*field);
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  double best() const {
    double wall = 0;
    for (const FileRun& r : runs) wall = wall == 0 ? r.wall : std::min(wall, r.wall);
    return wall;
  }
  bool ok() const {
    return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const FileRun& r) { return r.ok; });
  }
  std::string loadList() const {
    std::string text;
    for (double l : loads) text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(l + 0.5));
    return text;
  }
};

// Ours and theirs in turns, `count` times; every other round theirs goes first, so neither side
// always meets the machine as the other left it.
inline std::pair<Runs, Runs> inTurns(int count, const std::function<FileRun()>& ours,
                                     const std::function<FileRun()>& theirs) {
  std::pair<Runs, Runs> sides;
  auto run = [](Runs& side, const std::function<FileRun()>& body) {
    side.loads.push_back(loadAverage());
    side.runs.push_back(body());
  };
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      run(sides.first, ours);
      run(sides.second, theirs);
    } else {
      run(sides.second, theirs);
      run(sides.first, ours);
    }
  }
  return sides;
}

}  // namespace kovane::bench
