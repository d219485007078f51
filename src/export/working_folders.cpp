#include "export/working_folders.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "filesystem/file_writes.h"
#include "kovane_working_files.h"
#include "logging/log.h"

namespace kovane::exports {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kovane_capture_lib::export";

// One folder a line.
fs::path list_path(const Core& core) {
  return core.paths.data_dir / "export-folders";
}

std::mutex& list_lock() {
  static std::mutex lock;
  return lock;
}

std::set<std::string> read_list(const fs::path& path) {
  std::set<std::string> folders;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) folders.insert(line);
  }
  return folders;
}

bool still_running(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

void remember_working_folder(const Core& core, const fs::path& folder) {
  if (folder.empty() || folder.native().find('\n') != std::string::npos) return;
  std::lock_guard guard(list_lock());
  const fs::path path = list_path(core);
  auto folders = read_list(path);
  if (!folders.insert(folder.string()).second) return;
  std::string text;
  for (const auto& f : folders) text += f + "\n";
  if (auto written = filesystem::write_file_atomic(path, text, filesystem::Overwrite::Replace, 0600); !written) {
    log::warn(kTarget, "the list of export folders could not be written: {}", written.error().message);
  }
}

void sweep_working_folders(const Core& core) {
  std::lock_guard guard(list_lock());
  const fs::path path = list_path(core);
  for (const auto& folder : read_list(path)) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const auto maker = working_files::maker_of(it->path().filename().string());
      // Only a working file by its name, whose maker has ended; links and folders are never such.
      if (!maker || still_running(*maker) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      log::info(kTarget, "removing the working file of an export that did not end");
      fs::remove(it->path(), ec);
    }
  }
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace kovane::exports
