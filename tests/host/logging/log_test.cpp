/*
 * One message at each level is logged through the program's own sinks, and the file they write is
 * checked for level, target and text.
 */
#include "logging/log.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "shell/log_sinks.h"
#include "shell/support/scratch_dir.h"

namespace kovane::log {
namespace {

TEST(HostLog, EveryLevelGoesThroughTheProgramsSinksUnderItsTarget) {
  shell::testing::ScratchDir dir;
  // The default logger belongs to the whole process, so it is put back after the messages for the
  // tests that follow.
  auto previous = spdlog::default_logger();
  ASSERT_TRUE(shell::install_logging(dir.path(), "kovane capture.log", 40000));
  for (auto level : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error}) {
    at(level, "kovane_capture_lib::recorder", "recording {}", static_cast<int>(level));
  }
  spdlog::set_default_logger(previous);

  std::ifstream in(dir / "kovane capture.log", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The number in each message is the level's own value. Trace (0) and Debug (1) must be missing,
  // while Info (2) and above are written.
  EXPECT_EQ(text.find("recording 0"), std::string::npos) << text;
  EXPECT_EQ(text.find("recording 1"), std::string::npos) << text;
  for (const char* line :
       {"][kovane_capture_lib::recorder][INFO] recording 2\n", "][kovane_capture_lib::recorder][WARN] recording 3\n",
        "][kovane_capture_lib::recorder][ERROR] recording 4\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  }
}

}  // namespace
}  // namespace kovane::log
