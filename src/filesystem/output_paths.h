#pragma once

// Output folders and free output names. Name reservations are shared by the whole process so
// that two exports (or a recording and an export) started together never pick the same name.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/app_error.h"

namespace kovane::filesystem {

// Creates the folder and its missing parents with the default permissions; InvalidPath
// "kovane capture could not create the output folder." when that fails.
AppStatus create_output_dir(const std::filesystem::path& dir);

// Whether a free name is still not to be used: the library holds a row for a file that was
// deleted outside the program, and a second row for the same path would be refused.
using NameTaken = std::function<bool(const std::filesystem::path&)>;

// A path in `dir` named "{stem}.{ext}", or "{stem} {n}.{ext}" with n from 2, that neither exists,
// nor was handed out in the last 600 seconds, nor is `taken`. The name is reserved; the caller
// writes the file.
std::filesystem::path unique_output_path(const std::filesystem::path& dir, std::string_view stem, std::string_view ext,
                                         const NameTaken& taken = {});

// Gives back a name from unique_output_path whose file was not made (the attempt failed), so
// that the next attempt gets it again instead of "{stem} 2".
void release_output_path(const std::filesystem::path& path);

// The reservation list behind unique_output_path, with the clock passed in. Thread-safe.
class NameReservations {
 public:
  static constexpr std::chrono::seconds kLifetime{600};

  std::filesystem::path reserve(const std::filesystem::path& dir, std::string_view stem, std::string_view ext,
                                std::chrono::steady_clock::time_point now, const NameTaken& taken = {});
  void release(const std::filesystem::path& path);

 private:
  bool reserved(const std::filesystem::path& candidate) const;

  std::mutex mutex_;
  std::vector<std::pair<std::filesystem::path, std::chrono::steady_clock::time_point>> entries_;
};

}  // namespace kovane::filesystem
