// Connecting to the sound server from many threads at once leaves the process's file mask as it
// was, and the files made meanwhile get the user's usual mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "capture/Sources.h"
#include "host/database/temp_dir.h"
#include "platform/pulse/PulseConnect.h"
#include "platform/pulse/PulseProbe.h"
#include "platform/pulse/PulseRecorder.h"

namespace kovane::native::pulse {
namespace {

TEST(PulseConnect, ConnectsAtOnceLeaveTheFileMaskAndNewFilesAsTheUserHasThem) {
  if (!probeServer().answers) GTEST_SKIP() << "no sound server";
  const mode_t mask = startFileMask();
  ASSERT_EQ(currentFileMask(), mask);
  const mode_t usual = 0666 & ~mask;

  kovane::testing::TempDir dir;
  std::atomic<bool> connecting{true};
  std::atomic<int> oddFiles{0};
  std::atomic<int> made{0};
  // Files made while the connects run, as any other part of the program makes them.
  std::thread maker([&] {
    while (connecting) {
      const auto path = dir / ("f" + std::to_string(made++));
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      struct stat facts {};
      if (::fstat(fd, &facts) == 0 && (facts.st_mode & 0777) != usual) ++oddFiles;
      ::close(fd);
      ::unlink(path.c_str());
    }
  });
  // Probes, listings and recording streams, as the settings screen, the permission checks and a
  // starting recording make them at the same moment.
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        if (t % 3 == 0) {
          answered += probeServer().answers ? 1 : 0;
        } else if (t % 3 == 1) {
          answered += listSources() ? 1 : 0;
        } else {
          auto recorder = makeRecorder({kDefaultMonitor, false, "connect test"});
          answered += recorder->start([](const capture::AudioBlock&) {}, [](const capture::SourceStop&) {}) ? 1 : 0;
          recorder->stop();
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  connecting = false;
  maker.join();

  // A loaded machine may let a connect miss its deadline; the others still ran side by side.
  EXPECT_GT(answered, 8 * 10 / 2);
  EXPECT_EQ(currentFileMask(), mask);
  EXPECT_EQ(oddFiles, 0) << "of " << made << " files";
  const auto after = dir / "after";
  { std::ofstream(after) << "x"; }
  struct stat facts {};
  ASSERT_EQ(::stat(after.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, usual);
}

}  // namespace
}  // namespace kovane::native::pulse
