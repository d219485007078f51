#include "filesystem/leftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "kovane_working_files.h"

namespace kovane::filesystem {
namespace {

namespace fs = std::filesystem;

// When the machine started, in seconds since the epoch; none when /proc does not say.
std::optional<long long> boot_time() {
  std::ifstream stat("/proc/stat");
  std::string key;
  long long value = 0;
  while (stat >> key) {
    if (key == "btime" && stat >> value) return value;
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

// When the process started, in seconds since the epoch; none when it cannot be told.
std::optional<double> started_at(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name in parentheses may hold spaces; the fields after it are plain.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // Field 22 of the whole line, the start time in clock ticks after boot, is the 20th after ')'.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  const auto boot = boot_time();
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (!boot || ticks <= 0 || field.empty()) return std::nullopt;
  return static_cast<double>(*boot) + std::stod(field) / static_cast<double>(ticks);
}

// Whether the process that made a file last written at `written` may still be writing it.
bool maker_may_run(pid_t maker, double written) {
  if (maker == ::getpid()) return true;
  if (::kill(maker, 0) != 0 && errno == ESRCH) return false;
  // A process of that number that began after the file was last written is someone else.
  const auto started = started_at(maker);
  return !started || *started <= written + 1.0;
}

}  // namespace

bool is_crash_leftover(const fs::path& path) {
  const auto maker = working_files::maker_of(path.filename().string());
  if (!maker) return false;
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
  const double written = static_cast<double>(facts.st_mtim.tv_sec) + facts.st_mtim.tv_nsec / 1e9;
  return !maker_may_run(*maker, written);
}

bool remove_if_crash_leftover(const fs::path& path) {
  return is_crash_leftover(path) && ::unlink(path.c_str()) == 0;
}

std::size_t sweep_crash_leftovers(std::span<const fs::path> folders) {
  std::size_t removed = 0;
  for (const auto& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (remove_if_crash_leftover(it->path())) ++removed;
    }
  }
  return removed;
}

}  // namespace kovane::filesystem
