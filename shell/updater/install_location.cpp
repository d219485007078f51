/*
 * Decides from a program's path, owner and folder permissions whether it may be replaced, and
 * otherwise returns the sentence that tells the user how to update. The checks run from the most
 * specific answer to the most general.
 */
#include "shell/updater/install_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <system_error>

namespace kovane::shell::updater {
namespace {

constexpr std::string_view kBuildFolder = "this copy runs from its build folder; update the source and build it again.";
constexpr std::string_view kForAllUsers = "this copy is installed for all users; update it the way it was installed.";

// Folders where the system and its packages put programs.
constexpr std::array<std::string_view, 9> kSystemFolders{"/usr",   "/opt",  "/bin", "/sbin", "/lib",
                                                         "/lib64", "/snap", "/nix", "/gnu"};

bool inside(const std::filesystem::path& path, std::string_view folder) {
  // The slash test keeps "/usrlocal/app" out of "/usr", and the folder itself does not count as
  // inside. Only text is compared, so the path should be absolute.
  const std::string text = path.string();
  return text.size() > folder.size() && text.starts_with(folder) && text[folder.size()] == '/';
}

// A build folder keeps its build system's cache at its top.
bool in_build_folder(const std::filesystem::path& program) {
  std::error_code ec;
  for (auto dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return true;
    // The root is its own parent, so the climb has to stop here; a relative path ends when its
    // parent is empty.
    if (dir == dir.parent_path()) break;
  }
  return false;
}

bool owned_by_user(const std::filesystem::path& path) {
  struct stat st {};
  // A path that cannot be examined counts as not owned.
  return ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace

std::expected<void, std::string> check_replaceable(const std::filesystem::path& program) {
  // Comes first so that a build tree under /opt gets the advice about building again.
  if (in_build_folder(program)) return std::unexpected(std::string(kBuildFolder));
  for (auto folder : kSystemFolders) {
    if (inside(program, folder)) return std::unexpected(std::string(kForAllUsers));
  }
  const auto dir = program.parent_path();
  // Putting a new file in the program's place needs write permission on the folder, not just on
  // the file.
  if (!owned_by_user(program) || !owned_by_user(dir) || ::access(dir.c_str(), W_OK) != 0) {
    return std::unexpected(std::string(kForAllUsers));
  }
  return {};
}

}  // namespace kovane::shell::updater
