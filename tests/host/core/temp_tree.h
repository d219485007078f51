/*
 * Lets a test lay out files under a unique root, backdate them and read them back as raw bytes.
 * write and mkdir create missing parents, so nested names can be passed directly, but the returned
 * paths last only as long as the TempTree.
 */
#pragma once

// A private temporary folder for one test, removed with everything in it afterwards.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace kovane::testing {

class TempTree {
 public:
  TempTree() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kovane-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempTree() {
    // With an error code, a failed removal is ignored instead of throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // A copy would delete the same folder a second time.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view name) const { return root_ / name; }

  std::filesystem::path write(std::string_view name, std::string_view content = "x") const {
    const auto path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the semicolon, so the content is written before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path mkdir(std::string_view name) const {
    const auto path = root_ / name;
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::filesystem::path root_;
};

// Sets the modification time of the entry itself (a link is not followed).
inline void set_age(const std::filesystem::path& path, std::chrono::seconds age) {
  const auto when = std::chrono::system_clock::now() - age;
  const auto since_epoch = when.time_since_epoch();
  timespec times[2];
  times[0].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kovane::testing
