/*
 * Keeps a text file of folders in the data directory and clears abandoned working files out of
 * them. Adding a folder and sweeping both read the whole list, change it in memory and write it
 * back, so each holds one process-wide mutex throughout. The sweep looks only in listed folders,
 * so a folder has to be remembered before a working file is made in it.
 */
#include "export/working_folders.h"

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "filesystem/file_writes.h"
#include "filesystem/leftovers.h"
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

// A list that is absent or cannot be opened reads as empty. The set drops duplicates.
std::set<std::string> read_list(const fs::path& path) {
  std::set<std::string> folders;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) folders.insert(line);
  }
  return folders;
}

void write_list(const fs::path& path, const std::string& text) {
  if (auto written = filesystem::write_file_atomic(path, text, filesystem::Overwrite::Replace, 0600); !written) {
    log::warn(kTarget, "the list of export folders could not be written: {}", written.error().message);
  }
}

// Removes the folder's crash leftovers; true when a working file whose maker may still run is left
// there, to be looked at again at the next start.
bool sweep_folder(const fs::path& folder, std::size_t& removed) {
  bool left = false;
  std::error_code ec;
  // The error_code forms end the loop on a failure instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!working_files::maker_of(it->path().filename().string())) continue;
    if (filesystem::remove_if_crash_leftover(it->path())) {
      ++removed;
    } else {
      left = true;
    }
  }
  return left;
}

}  // namespace

void remember_working_folder(const Core& core, const fs::path& folder) {
  // The list holds one folder a line, so a path with a newline would read back as two folders.
  if (folder.empty() || folder.native().find('\n') != std::string::npos) return;
  std::lock_guard guard(list_lock());
  const fs::path path = list_path(core);
  auto folders = read_list(path);
  // Already listed, so the rewrite and its disk flushes are spared.
  if (!folders.insert(folder.string()).second) return;
  std::string text;
  for (const auto& f : folders) text += f + "\n";
  write_list(path, text);
}

void sweep_working_folders(const Core& core) {
  std::lock_guard guard(list_lock());
  const fs::path path = list_path(core);
  const auto listed = read_list(path);
  std::size_t removed = 0;
  std::string kept;
  for (const auto& folder : listed) {
    if (sweep_folder(folder, removed)) kept += folder + "\n";
  }
  if (removed > 0) log::info(kTarget, "removed {} working file(s) of exports that did not end", removed);
  std::error_code ec;
  // With no folder left to revisit the list itself goes; a failed removal is ignored.
  if (kept.empty()) {
    fs::remove(path, ec);
  } else {
    write_list(path, kept);
  }
}

}  // namespace kovane::exports
