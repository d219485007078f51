// How long a recording waits for its thumbnail, and what the start-up repair of a library whose
// thumbnails were all lost costs: a 60 s 1080p H.264 recording made by the ffmpeg tool, and
// 1,000 screenshots (1280 × 720 PNG) without thumbnails, in a real library.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/core.h"
#include "database/library_database.h"
#include "database/recording_query.h"
#include "database/screenshots.h"
#include "platform/host.h"
#include "platform/image/ImageCodec.h"
#include "platform/native/invoker.h"
#include "quiet_host.h"
#include "runtime/runtime.h"
#include "video/thumbnails.h"

namespace {

using namespace kovane;
namespace fs = std::filesystem;

constexpr int kScreenshots = 1'000;

using bench::QuietHost;

// A throwaway library in its own temporary folder: the constructor lays out the folders, opens the
// database and wires up a Core by hand, and the destructor deletes the whole tree. The random
// folder name keeps concurrent runs apart.
class Library {
 public:
  Library() {
    std::random_device entropy;
    root_ = fs::temp_directory_path() / fmt::format("kovane-thumb-bench-{}", entropy());
    core = std::make_shared<Core>();
    core->paths = LibraryPaths::under(root_ / "data", root_ / "cache");
    fs::create_directories(core->paths.thumbnails_dir);
    // The database's folder has to exist before open_library is called on a file in it.
    fs::create_directories(core->paths.database_path.parent_path());
    auto db = database::open_library(core->paths.database_path);
    if (!db) throw std::runtime_error(db.error().display());
    core->db = *db;
    core->native = std::make_shared<native::NativeLayer>();
    core->host = std::make_shared<QuietHost>();
  }
  ~Library() {
    // The error_code overload reports a failed removal through its argument, so it does not throw
    // out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Encodes the recording on the first call and returns the same file afterwards. The clip is 60 s
  // at 30 frames a second, so 1,800 frames, with a key frame at least every 60 frames, or 2 s.
  fs::path movie() {
    const fs::path path = root_ / "recording.mp4";
    if (!fs::exists(path)) {
      const std::string command = fmt::format(
          "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 -c:v libx264 "
          "-preset ultrafast -g 60 -pix_fmt yuv420p '{}'",
          path.string());
      if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the recording");
    }
    return path;
  }

  void add_screenshots_without_thumbnails() {
    std::vector<std::uint8_t> pixels(1280 * 720 * 3);
    // The cast keeps the low byte, so i = 37 gives 259, stored as 3. The pattern repeats every 256
    // bytes and a row is 3,840 bytes, so all rows are alike.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    // Encoded once; the loop below writes the same bytes to each file.
    auto png = native::image::encode({pixels.data(), 1280, 720, 1280 * 3, native::image::PixelFormat::rgb},
                                     native::image::ImageKind::png);
    fs::create_directories(root_ / "Shots");
    for (int i = 0; i < kScreenshots; ++i) {
      const fs::path file = root_ / "Shots" / fmt::format("shot-{}.png", i);
      // The temporary stream closes at the end of this statement, so the file is complete before
      // its row is inserted.
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
      // Ids are padded and file names are not: i = 7 gives id shot-0007 and file shot-7.png.
      auto inserted = database::insert_screenshot(
          *core->db, {fmt::format("shot-{:04}", i), file.string(), "Shot", 1280, 720, png->size(), "png", {}});
      if (!inserted) throw std::runtime_error(inserted.error().display());
    }
  }

  CoreRef core;

 private:
  fs::path root_;
};

void BM_ThumbnailOfAMinuteOf1080p(benchmark::State& state) {
  Library library;
  // Made before the loop, so encoding the clip is not timed.
  const std::string movie = library.movie().string();
  for (auto _ : state) {
    auto made = runtime::block_on(video::generate_thumbnail(library.core, movie, "rec-1", 60.0));
    if (!made) state.SkipWithError("no thumbnail");
  }
}
BENCHMARK(BM_ThumbnailOfAMinuteOf1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The repair is spawned the way start-up spawns it; the counters say how long spawning took (what
// the first paint could wait for), how long a library query takes while the repair runs, and how
// long the whole repair ran in the background.
void BM_StartupRepairOfAThousandThumbnails(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Library library;
    library.add_screenshots_without_thumbnails();
    state.ResumeTiming();

    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    // The lambda takes parameters instead of captures because a coroutine keeps its parameters in
    // its frame, while captures would die with the temporary lambda. The flag is passed by
    // reference, so this iteration must not end before it is set; the wait loop below ensures
    // that.
    runtime::spawn([](CoreRef core, std::atomic<bool>& finished) -> runtime::Task<void> {
      co_await video::regenerate_missing_thumbnails(core);
      finished = true;
    }(library.core, done));
    const auto spawned = std::chrono::steady_clock::now();

    // Gives the repair a head start, so that the query meets it at work.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto query_start = std::chrono::steady_clock::now();
    auto listed = database::query_screenshots(*library.core->db, std::nullopt);
    const auto query_end = std::chrono::steady_clock::now();
    if (!listed) state.SkipWithError("the list failed during the repair");

    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto finished = std::chrono::steady_clock::now();
    using ms = std::chrono::duration<double, std::milli>;
    state.counters["spawn_ms"] = ms(spawned - start).count();
    state.counters["list_during_repair_ms"] = ms(query_end - query_start).count();
    // Includes the 200 ms sleep and the query, and is rounded up by the 5 ms polling, so it cannot
    // fall below 0.2.
    state.counters["repair_s"] = ms(finished - start).count() / 1000.0;
  }
}
// Real time, because this thread mostly sleeps while the repair runs and its CPU time would say
// little.
BENCHMARK(BM_StartupRepairOfAThousandThumbnails)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
