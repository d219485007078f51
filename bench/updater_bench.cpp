// What installing a large update costs: a 200 MiB package served by a separate server process on
// this computer, downloaded, its signature checked and the program unpacked beside the installed
// one. Reports the rise of the peak resident memory over the whole staging (the package is
// streamed, never held) and the time the signature check of the 200 MiB file takes.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "shell/support/update_packages.h"
#include "shell/updater/minisign.h"
#include "shell/updater/updater.h"

namespace {

namespace fs = std::filesystem;
using namespace kovane::shell;

constexpr std::size_t kProgramBytes = 200ull << 20;

// The process's peak resident memory in KiB; writing 5 to clear_refs starts the peak afresh.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A program that answers for its version and then 200 MiB the shell never reads, packed without
// compression gains (random bytes), written in pieces.
void write_package(const fs::path& package) {
  const std::string head = "#!/bin/sh\necho 'kovane capture 0.8.0'\nexit 0\n";
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_filename(writer, package.c_str());
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "kovane-capture");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0755);
  archive_entry_set_size(entry, static_cast<la_int64_t>(head.size() + kProgramBytes));
  archive_write_header(writer, entry);
  archive_write_data(writer, head.data(), head.size());
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
  for (std::size_t written = 0; written < kProgramBytes; written += 1 << 20) {
    for (auto& word : block) word = random();
    archive_write_data(writer, block.data(), 1 << 20);
  }
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
}

void BM_StageA200MiBUpdate(benchmark::State& state) {
  const fs::path work = fs::temp_directory_path() / ("kovane-updater-bench-" + std::to_string(::getpid()));
  fs::create_directories(work / "site" / "updates");
  fs::create_directories(work / "bin");
  std::ofstream(work / "bin" / "kovane-capture") << "#!/bin/sh\necho 'kovane capture 0.7.0'\n";
  write_package(work / "site" / "p.tar.gz");
  testing::SigningKey maker;
  const std::string signature = maker.signature_setting_of_file(work / "site" / "p.tar.gz");

  // The server runs in a process of its own, so its buffers are not counted here.
  const int port = 20000 + static_cast<int>(::getpid() % 20000);
  const pid_t server = ::fork();
  if (server == 0) {
    ::execlp("python3", "python3", "-m", "http.server", std::to_string(port).c_str(), "--bind", "127.0.0.1",
             "--directory", (work / "site").c_str(), nullptr);
    ::_exit(127);
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::ofstream(work / "site" / "updates" / "latest.json")
      << R"({"version":"0.8.0","notes":null,"platforms":{"linux-x86_64":{"url":")" << base
      << R"(/p.tar.gz","signature":")" << signature << R"("}}})";
  std::this_thread::sleep_for(std::chrono::seconds(1));

  updater::UpdaterContext context{.settings = {{base + "/updates/latest.json"}, maker.public_key_setting()},
                                  .current_version = "0.7.0",
                                  .platform = "linux-x86_64",
                                  .program = work / "bin" / "kovane-capture",
                                  .download_dir = work / "downloads"};
  context.limits.max_program_bytes = 512ull << 20;
  auto made = updater::Updater::create(context);
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  double verify_seconds = 0;
  long rise_kib = 0;
  for (auto _ : state) {
    auto update = made->check();
    if (!update || !*update) {
      state.SkipWithError("the feed was not read");
      break;
    }
    reset_peak_rss();
    const long before = peak_rss_kib();
    auto staged = made->stage(**update);
    rise_kib = peak_rss_kib() - before;
    if (!staged) {
      state.SkipWithError(staged.error().c_str());
      break;
    }
    // The check alone, on the package as it was downloaded.
    const auto key = updater::read_minisign_key(maker.public_key_setting());
    const auto parsed = updater::read_minisign_signature(signature);
    const auto started = std::chrono::steady_clock::now();
    auto verified = updater::verify_file(*key, *parsed, work / "site" / "p.tar.gz");
    verify_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!verified) state.SkipWithError(verified.error().c_str());
  }
  state.counters["peak_rss_rise_MiB"] = static_cast<double>(rise_kib) / 1024;
  state.counters["verify_seconds"] = verify_seconds;
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(work);
}
BENCHMARK(BM_StageA200MiBUpdate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
