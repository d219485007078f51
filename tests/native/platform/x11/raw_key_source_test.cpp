// Keys pressed anywhere on the private X server reach the keystroke monitor as labels.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "capture/KeystrokeMonitor.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

TEST(RawKeySource, KeysSentToTheDisplayBecomeLabels) {
  // Without a display the test is skipped rather than failed.
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  KeystrokeMonitor monitor(true);
  std::mutex lock;
  std::condition_variable reported;
  std::vector<std::pair<std::int64_t, std::string>> reports;
  // Appends happen under the same lock as the wait below, so the vector is not read while a report
  // is being added.
  monitor.setOnEvent([&](std::int64_t id, const std::string& label, double) {
    std::lock_guard guard(lock);
    reports.emplace_back(id, label);
    reported.notify_all();
  });
  ASSERT_TRUE(monitor.start());
  // The letters of the typed word share identifier 1 while their label grows from H to HI, so
  // seven reports carry only six identifiers.
  ASSERT_EQ(std::system("xdotool key ctrl+c && xdotool type hi && sleep 0.7 && "
                        "xdotool key Return shift+Tab super+z ctrl+alt+F3"),
            0);
  const std::vector<std::pair<std::int64_t, std::string>> expected{
      {0, "Ctrl+C"}, {1, "H"}, {1, "HI"}, {2, "↩"}, {3, "Shift+⇥"}, {4, "Super+Z"}, {5, "Ctrl+Alt+F3"}};
  {
    std::unique_lock guard(lock);
    // The wait ends as soon as seven reports are in. After a timeout the comparison still runs and
    // prints what did arrive.
    reported.wait_for(guard, kovane::testing::scaled(std::chrono::seconds(5)),
                      [&] { return reports.size() >= expected.size(); });
    EXPECT_EQ(reports, expected);
  }
  monitor.stop();
}

TEST(RawKeySource, NoDisplayMeansTheMonitorDoesNotStart) {
  const char* saved = std::getenv("DISPLAY");
  // The value is copied because setenv may invalidate the pointer from getenv. The pointer's null
  // state still tells an unset variable from an empty one when restoring.
  const std::string previous = saved == nullptr ? "" : saved;
  ::setenv("DISPLAY", ":919", 1);
  KeystrokeMonitor monitor(false);
  EXPECT_FALSE(monitor.start());
  if (saved == nullptr) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", previous.c_str(), 1);
  }
}

}  // namespace
}  // namespace kovane::native
