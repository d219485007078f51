// How long the library screen and the command palette wait on a large library: 10,000
// recordings, a tenth of them with a 20-line transcript, and 10,000 screenshots, in a real
// database file, their files on disk in one recordings and one screenshots folder (a library the
// program keeps; the thumbnails and cursor tracks it names are not made).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "core/timestamp.h"
#include "database/library_database.h"
#include "database/library_search.h"
#include "database/recording_json.h"
#include "database/recording_query.h"
#include "database/screenshot_json.h"
#include "database/screenshots.h"
#include "database/transaction.h"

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

}  // namespace

BENCHMARK_MAIN();
