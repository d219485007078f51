#include "filesystem/leftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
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

// What /proc says of a process: its state letter and when it started, in seconds since the epoch
// (none when that cannot be told); none when it cannot be read at all.
struct ProcessFacts {
  char state = '?';
  std::optional<double> started;
};

std::optional<ProcessFacts> process_facts(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name in parentheses may hold spaces; the fields after it are plain.
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  ProcessFacts facts{.state = line[close + 2]};
  std::istringstream fields(line.substr(close + 2));
  // Field 22 of the whole line, the start time in clock ticks after boot, is the 20th after ')'.
  std::string field;
  int read = 0;
  while (read < 20 && fields >> field) ++read;
  unsigned long long since_boot = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), since_boot);
  const auto boot = boot_time();
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (read == 20 && error == std::errc() && end == field.data() + field.size() && boot && ticks > 0) {
    facts.started = static_cast<double>(*boot) + static_cast<double>(since_boot) / static_cast<double>(ticks);
  }
  return facts;
}

// Whether the process that made a file last written at `written` may still be writing it.
bool maker_may_run(pid_t maker, double written) {
  if (::kill(maker, 0) != 0 && errno == ESRCH) return false;
  const auto facts = process_facts(maker);
  if (!facts) return true;
  // Ended, only not yet collected by its parent: it writes nothing any more.
  if (facts->state == 'Z' || facts->state == 'X') return false;
  // A process of that number that began after the file was last written is someone else; so is
  // this very process, where a sandbox gives every run the same number.
  return !facts->started || *facts->started <= written + 1.0;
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
