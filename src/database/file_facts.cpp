#include "database/file_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "filesystem/regular_file.h"

namespace kovane::database {
namespace {

// Below this, asking for each file costs less than reading the folder.
constexpr std::size_t kListAfter = 16;
// A folder this large holds much more than the library; its files are asked for one by one.
constexpr std::size_t kMostEntries = 200'000;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

void FileFacts::list(const std::string& dir, Folder& folder) {
  folder.listed = true;
  // A folder that can be read but not searched has entries whose status cannot be read.
  if (::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0) return;
  std::unique_ptr<DIR, DirCloser> stream(::opendir(dir.c_str()));
  if (!stream) return;
  std::size_t seen = 0;
  while (const dirent* entry = ::readdir(stream.get())) {
    if (++seen > kMostEntries) {
      folder.files.clear();
      folder.links.clear();
      return;
    }
    if (entry->d_type == DT_REG) {
      folder.files.emplace(entry->d_name);
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      folder.links.emplace(entry->d_name);
    }
  }
  folder.answers = true;
}

bool FileFacts::is_regular_file(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return filesystem::is_regular_file(path);
  const std::string_view dir = path.substr(0, slash == 0 ? 1 : slash);
  auto found = folders_.find(dir);
  if (found == folders_.end()) found = folders_.emplace(std::string(dir), Folder{}).first;
  Folder& folder = found->second;
  if (!folder.listed && ++folder.asked > kListAfter) list(found->first, folder);
  if (!folder.answers) return filesystem::is_regular_file(path);
  const std::string_view name = path.substr(slash + 1);
  if (folder.files.contains(name)) return true;
  if (folder.links.contains(name)) return filesystem::is_regular_file(path);
  return false;
}

}  // namespace kovane::database
