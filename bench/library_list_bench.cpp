// How long the library screen and the command palette wait on a large library: 10,000
// recordings, a tenth of them with a 20-line transcript, and 10,000 screenshots, in a real
// database file, their files on disk in one recordings and one screenshots folder (a library the
// program keeps; the thumbnails and cursor tracks it names are not made).
//
// First, list_recordings as the page meets it (invoked by name, answered through the page's
// resolver, which checks the answer and wraps it in the script the page runs) in turns with its
// floor: the same rows read with Python's sqlite3 and dumped with its json module, timed inside
// Python so that its start does not count. Prints both, their ratio and the load.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "side_by_side.h"

#include "commands/prewritten.h"
#include "core/core.h"
#include "core/timestamp.h"
#include "database/library_database.h"
#include "database/library_search.h"
#include "database/recording_json.h"
#include "database/recording_query.h"
#include "database/screenshot_json.h"
#include "database/screenshots.h"
#include "database/transaction.h"
#include "lib/invoke_handler.h"
#include "lib/state.h"
#include "shell/page_resolver.h"

namespace {

using namespace kovane;

constexpr int kRecordings = 10'000;

class Library {
 public:
  Library() {
    std::random_device entropy;
    dir_ = std::filesystem::temp_directory_path() / fmt::format("kovane-bench-{}", entropy());
    std::filesystem::create_directories(dir_ / "Movies");
    std::filesystem::create_directories(dir_ / "Pictures");
    auto db = database::open_library(dir_ / "library.sqlite3");
    if (!db) throw std::runtime_error(db.error().display());
    db_ = *db;
    fill();
  }
  ~Library() {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  database::Db& db() { return *db_; }
  const std::shared_ptr<database::Db>& shared_db() const { return db_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  void fill() {
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    auto filled = db_->with([&](database::Connection& c) {
      return database::in_transaction(c, [&]() -> database::SqlStatus {
        auto insert = c.prepare(
            "INSERT INTO recordings (id, file_path, title, duration, width, height, fps, codec, bitrate, "
            "file_size, thumbnail_path, favorite, created_at, updated_at, status, cursor_track_path) "
            "VALUES (?1, ?2, ?3, 42.5, 1920, 1080, 60, 'h264', 8000000, 52428800, ?4, ?5, ?6, ?6, 'completed', ?7)");
        auto transcript = c.prepare(
            "INSERT INTO recording_transcripts (recording_id, language, engine, created_at, updated_at) "
            "VALUES (?1, 'en-US', 'speech', 't', 't')");
        auto segment = c.prepare("INSERT INTO transcript_segments VALUES (?1, ?2, ?3, ?4, ?5)");
        auto screenshot = c.prepare(
            "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, "
            "created_at) VALUES (?1, ?2, ?3, 2880, 1800, 1048576, 'png', ?4, ?5)");
        if (!insert || !transcript || !segment || !screenshot) return std::unexpected(c.last_error());
        for (int i = 0; i < kRecordings; ++i) {
          const std::string id = fmt::format("00000000-0000-4000-8000-{:012}", i);
          std::ofstream{dir_ / "Movies" / fmt::format("Recording {}.mp4", i)};
          std::ofstream{dir_ / "Pictures" / fmt::format("Screenshot {}.png", i)};
          const std::string created = format_timestamp(start + std::chrono::minutes(57 * i));
          insert->reset();
          if (auto b = insert->bind_all(id, fmt::format("{}/Movies/Recording {}.mp4", dir_.string(), i),
                                        fmt::format("Recording {} of the weekly review", i),
                                        fmt::format("{}/thumbnails/{}.jpg", dir_.string(), id), i % 7 == 0, created,
                                        fmt::format("{}/cursor-tracks/{}.jsonl", dir_.string(), id));
              !b) {
            return b;
          }
          if (auto r = insert->run(); !r) return r;
          screenshot->reset();
          if (auto b = screenshot->bind_all(fmt::format("10000000-0000-4000-8000-{:012}", i),
                                            fmt::format("{}/Pictures/Screenshot {}.png", dir_.string(), i),
                                            fmt::format("Screenshot {} of the settings page", i),
                                            fmt::format("{}/thumbnails/s{}.jpg", dir_.string(), i), created);
              !b) {
            return b;
          }
          if (auto r = screenshot->run(); !r) return r;
          if (i % 10 != 0) continue;
          transcript->reset();
          if (auto b = transcript->bind_all(id); !b) return b;
          if (auto r = transcript->run(); !r) return r;
          for (int line = 0; line < 20; ++line) {
            segment->reset();
            if (auto b = segment->bind_all(id, line, line * 3.0, line * 3.0 + 2.5,
                                           fmt::format("line {} where we talk about the release plan", line));
                !b) {
              return b;
            }
            if (auto r = segment->run(); !r) return r;
          }
        }
        return {};
      });
    });
    if (!filled) throw std::runtime_error(filled.error().message);
  }

  std::filesystem::path dir_;
  std::shared_ptr<database::Db> db_;
};

Library& library() {
  static Library instance;
  return instance;
}

// What list_recordings does for the library screen: the query, every row, and the JSON text.
void BM_ListRecordings(benchmark::State& state, database::LibrarySection section, const char* search) {
  auto& lib = library();
  database::RecordingQuery query{section, search ? std::optional<std::string>(search) : std::nullopt};
  for (auto _ : state) {
    auto text = database::list_recordings_text(lib.db(), query, std::chrono::system_clock::now());
    if (!text) {
      state.SkipWithError("query failed");
      break;
    }
    state.counters["json_bytes"] = static_cast<double>(text->size());
    benchmark::DoNotOptimize(*text);
  }
}

// The records alone, as the start-up repair of thumbnails reads them: the query and the row mapping
// with its file checks.
void BM_QueryRecordings(benchmark::State& state) {
  auto& lib = library();
  for (auto _ : state) {
    auto rows = database::query_recordings(lib.db(), {}, std::chrono::system_clock::now());
    if (!rows) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(rows);
  }
}

// What list_screenshots does for the screenshots screen: the query, every row, and the JSON text.
void BM_ListScreenshots(benchmark::State& state) {
  auto& lib = library();
  for (auto _ : state) {
    auto text = database::list_screenshots_text(lib.db(), std::nullopt);
    if (!text) {
      state.SkipWithError("query failed");
      break;
    }
    state.counters["json_bytes"] = static_cast<double>(text->size());
    benchmark::DoNotOptimize(*text);
  }
}

void BM_Search(benchmark::State& state, const char* text) {
  auto& lib = library();
  for (auto _ : state) {
    auto hits = database::search_library(lib.db(), text);
    if (!hits) state.SkipWithError("search failed");
    auto json = database::search_hits_to_json<nlohmann::json>(*hits).dump();
    benchmark::DoNotOptimize(json);
  }
}

// Beside the median, the fastest run: on a machine other work keeps busy it is the steadier figure.
double fastest(const std::vector<double>& runs) {
  return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end());
}

BENCHMARK_CAPTURE(BM_ListRecordings, all, database::LibrarySection::All, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_QueryRecordings)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ListRecordings, all_searching_transcripts, database::LibrarySection::All, "release plan")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ListRecordings, favorites, database::LibrarySection::Favorites, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ListScreenshots)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Search, title, "weekly review")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Search, rare_text, "Recording 9999 ")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);

// The floor: Python reads the list's 26 columns of the same rows in the same order and dumps them
// as compact JSON (UTF-8 kept as it is, as the program writes it); it prints its milliseconds and
// the bytes it wrote.
constexpr const char* kFloorScript = R"(import json, sqlite3, sys, time
columns = ["id", "file_path", "title", "duration", "width", "height", "fps", "codec", "bitrate", "file_size",
           "audio_enabled", "microphone_enabled", "camera_enabled", "thumbnail_path", "favorite", "status",
           "created_at", "updated_at", "cursor_track_path", "cursor_drawn", "raw_file_path", "camera_track",
           "device_kind", "keystroke_track", "zoomed", "baked_zooms"]
start = time.perf_counter()
connection = sqlite3.connect(sys.argv[1])
rows = connection.execute("SELECT " + ", ".join("r." + c for c in columns) +
                          " FROM recordings r WHERE r.status != 'deleted' ORDER BY r.created_at DESC").fetchall()
text = json.dumps([dict(zip(columns, row)) for row in rows], ensure_ascii=False, separators=(",", ":")).encode()
print((time.perf_counter() - start) * 1000, len(text))
)";

// One list_recordings from its invocation to the page's script, in milliseconds, and the script's size.
std::pair<double, std::size_t> answerOnce() {
  std::promise<std::size_t> delivered;
  auto done = delivered.get_future();
  auto resolver = std::make_shared<shell::PageResolver>(
      1, "list_recordings", [&delivered](std::string script) { delivered.set_value(script.size()); });
  const auto start = std::chrono::steady_clock::now();
  const bool found = invoke_handler(shell::Invocation{"list_recordings", R"({"query":{"section":"all","search":null}})",
                                                      "main", std::move(resolver)});
  const std::size_t bytes = found ? done.get() : 0;
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), bytes};
}

void answerBesideTheFloor() {
  auto& lib = library();
  auto core = std::make_shared<Core>();
  core->db = lib.shared_db();
  manage_core(core);
  const auto script = lib.dir() / "floor.py";
  std::ofstream(script) << kFloorScript;
  const std::string floorCommand =
      "python3 " + bench::quote(script) + " " + bench::quote(lib.dir() / "library.sqlite3");
  std::vector<double> ours, floor;
  std::size_t ourBytes = 0, floorBytes = 0;
  constexpr int kTurns = 11;
  const auto [oursRuns, floorRuns] = bench::inTurns(
      kTurns,
      [&] {
        const auto [ms, bytes] = answerOnce();
        ours.push_back(ms);
        ourBytes = bytes;
        return bench::FileRun{{.wall = ms / 1000, .ok = bytes > 0}};
      },
      [&] {
        const auto run = bench::measureWithOutput(floorCommand);
        double ms = 0;
        std::size_t bytes = 0;
        if (std::sscanf(run.output.c_str(), "%lf %zu", &ms, &bytes) == 2) {
          floor.push_back(ms);
          floorBytes = bytes;
        }
        return bench::FileRun{{.wall = ms / 1000, .ok = run.ok && bytes > 0}};
      });
  if (!oursRuns.ok() || !floorRuns.ok()) {
    std::printf("list_recordings beside its floor: a side failed (is python3 there?)\n");
    return;
  }
  const double oursMs = oursRuns.median(&bench::Run::wall) * 1000;
  const double floorMs = floorRuns.median(&bench::Run::wall) * 1000;
  std::printf(
      "list_recordings, %d rows, %d turns: answered (page script %.1f MB) in %.0f ms median (best %.0f), "
      "floor sqlite3 + Python json (%.1f MB) %.0f ms median (best %.0f): ratio %.2f; load before each: ours %s, "
      "floor %s\n",
      kRecordings, kTurns, static_cast<double>(ourBytes) / 1e6, oursMs, oursRuns.best() * 1000,
      static_cast<double>(floorBytes) / 1e6, floorMs, floorRuns.best() * 1000, oursMs / floorMs,
      oursRuns.loadList().c_str(), floorRuns.loadList().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  answerBesideTheFloor();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
