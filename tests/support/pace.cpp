#include "support/pace.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace kovane::testing {
namespace {

// A pace beyond this says the machine is stuck rather than slow; waiting longer would only hide it.
constexpr double kMostPace = 10;
// The known step: this much of the thread's own processor time.
constexpr double kStepSeconds = 0.02;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

// On an idle core the step takes as long on the wall clock as on the thread's own clock; on a busy
// machine the core is shared and the wall clock runs ahead. The last minute's load per core keeps a
// moment of quiet in a busy minute from reading as an idle machine.
double measured() {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = threadSeconds();
  volatile std::uint64_t state = 1;
  while (threadSeconds() - cpuStart < kStepSeconds) {
    for (int i = 0; i < 10000; ++i) state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  const double cpu = threadSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  double load = 0;
  if (double averages[1]; getloadavg(averages, 1) == 1) load = averages[0] / cores();
  return std::max({1.0, cpu > 0 ? wall / cpu : 1.0, load});
}

double readPace() {
  if (const char* given = std::getenv("KOVANE_TEST_PACE")) {
    char* end = nullptr;
    const double value = std::strtod(given, &end);
    if (end != given && std::isfinite(value) && value >= 1) return std::min(value, kMostPace);
  }
  return std::min(measured(), kMostPace);
}

}  // namespace

double pace() {
  static const double value = readPace();
  return value;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds idle) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(static_cast<double>(idle.count()) * pace())));
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds idle, std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(idle);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace kovane::testing
