#include "filesystem/trash_leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "filesystem/line_reader.h"

namespace kovane::filesystem {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInfoSuffix = ".trashinfo";
// The temporary file an entry is written through ends in a dot and six characters.
constexpr std::size_t kTemporaryTail = 7;

// Where the desktop keeps the Trash of the home file system (as GLib finds the data folder).
fs::path home_trash() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] != '\0') {
    return fs::path(data) / "Trash";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "") / ".local/share/Trash";
}

std::optional<dev_t> device_of(const fs::path& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  return facts.st_dev;
}

// The top folder of the file system that holds `folder`.
fs::path top_of(fs::path folder, dev_t device) {
  while (folder.has_relative_path()) {
    const fs::path up = folder.parent_path();
    if (device_of(up) != device) break;
    folder = up;
  }
  return folder;
}

// The Trash folders an item at `path` may have been given to, and the folder that relative paths
// in their entries start from.
std::vector<std::pair<fs::path, fs::path>> trashes_for(const fs::path& path) {
  std::vector<std::pair<fs::path, fs::path>> out{{home_trash(), fs::path("/")}};
  const char* home = std::getenv("HOME");
  const auto device = device_of(path.parent_path());
  if (!device || home == nullptr || device_of(home) == device) return out;
  const fs::path top = top_of(path.parent_path(), *device);
  const std::string uid = std::to_string(::geteuid());
  out.emplace_back(top / ".Trash" / uid, top);
  out.emplace_back(top / (".Trash-" + uid), top);
  return out;
}

// Whether the Trash named an item `base` this way: the name itself, or with a number put before
// its first dot ("clip.2.mp4") when that name was taken.
bool named_after(std::string_view name, std::string_view base) {
  if (name == base) return true;
  const auto dot = base.find('.');
  const std::string_view stem = base.substr(0, dot);
  const std::string_view rest = dot == std::string_view::npos ? std::string_view() : base.substr(dot);
  if (name.size() < stem.size() + rest.size() + 2 || !name.starts_with(stem) || !name.ends_with(rest)) return false;
  std::string_view number = name.substr(stem.size(), name.size() - stem.size() - rest.size());
  if (number.front() != '.') return false;
  number.remove_prefix(1);
  return std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// An entry not written yet (empty), or one whose Path names the item.
bool describes(const fs::path& entry, const fs::path& item, const fs::path& top) {
  bool empty = true;
  bool names = false;
  const auto read = for_each_line(entry, [&](std::string_view line) {
    empty = false;
    if (!line.starts_with("Path=")) return;
    const fs::path named(percent_decoded(line.substr(5)));
    names = names || (named.is_absolute() ? named : top / named).lexically_normal() == item;
  });
  return read && (empty || names);
}

}  // namespace

std::size_t remove_unfinished_trash_entries(const std::filesystem::path& path) {
  const fs::path item = path.lexically_normal();
  const std::string base = item.filename().string();
  if (base.empty()) return 0;
  std::size_t removed = 0;
  for (const auto& [trash, top] : trashes_for(item)) {
    std::error_code ec;
    std::vector<fs::path> unfinished;
    for (const auto& entry : fs::directory_iterator(trash / "info", ec)) {
      const std::string name = entry.path().filename().string();
      const auto at = name.rfind(kInfoSuffix);
      if (at == std::string::npos) continue;
      const std::size_t tail = name.size() - at - kInfoSuffix.size();
      if (tail != 0 && (tail != kTemporaryTail || name[at + kInfoSuffix.size()] != '.')) continue;
      const std::string trash_name = name.substr(0, at);
      if (!named_after(trash_name, base)) continue;
      if (fs::exists(fs::symlink_status(trash / "files" / trash_name, ec))) continue;  // its item arrived
      if (!fs::is_regular_file(fs::symlink_status(entry.path(), ec))) continue;
      if (describes(entry.path(), item, top)) unfinished.push_back(entry.path());
    }
    for (const auto& entry : unfinished) removed += fs::remove(entry, ec) ? 1 : 0;
  }
  return removed;
}

}  // namespace kovane::filesystem
