/*
 * Checks logging from the text of a single line up to the installed default logger. A fixed time
 * goes through the line format, first directly and then through the spdlog formatter. Records are
 * then written to a size-limited file that drops its old content instead of keeping it beside the
 * new. The last tests install the logger and look at what reached the disk or which sinks remain.
 * The default logger belongs to the whole process, so tests that install one put the former back.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "shell/log_file.h"
#include "shell/log_line.h"
#include "shell/log_sinks.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using testing::ScratchDir;

// A file that cannot be opened reads as an empty string, so an absent file and an empty one look
// alike here.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test opens it again.
  std::ofstream(path, std::ios::binary) << text;
}

// 2024-02-29 23:05:09 UTC.
std::chrono::system_clock::time_point leap_day() {
  // sys_days counts in UTC, so the machine's time zone plays no part. The 870 ms must be cut off,
  // not rounded: the stamps expected below end in 09, not 10.
  return std::chrono::sys_days{std::chrono::year{2024} / 2 / 29} + std::chrono::hours{23} + std::chrono::minutes{5} +
         std::chrono::seconds{9} + std::chrono::milliseconds{870};
}

TEST(LogLine, FormatsUtcStampTargetLevelAndMessage) {
  struct Case {
    spdlog::level::level_enum level;
    const char* expected;
  };
  // critical has no tag of its own and shares ERROR with err.
  const Case cases[] = {
      {spdlog::level::critical, "[2024-02-29][23:05:09][kovane_capture_lib::core][ERROR] disk full\n"},
      {spdlog::level::err, "[2024-02-29][23:05:09][kovane_capture_lib::core][ERROR] disk full\n"},
      {spdlog::level::warn, "[2024-02-29][23:05:09][kovane_capture_lib::core][WARN] disk full\n"},
      {spdlog::level::info, "[2024-02-29][23:05:09][kovane_capture_lib::core][INFO] disk full\n"},
      {spdlog::level::debug, "[2024-02-29][23:05:09][kovane_capture_lib::core][DEBUG] disk full\n"},
      {spdlog::level::trace, "[2024-02-29][23:05:09][kovane_capture_lib::core][TRACE] disk full\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_log_line(leap_day(), "kovane_capture_lib::core", c.level, "disk full"), c.expected);
  }
  // Early in the year and day, every field is zero-padded.
  const auto early = std::chrono::sys_days{std::chrono::year{2025} / 1 / 3} + std::chrono::seconds{7};
  // An empty message still leaves the space after the level, so the line ends in a space and a
  // newline.
  EXPECT_EQ(format_log_line(early, "t", spdlog::level::info, ""), "[2025-01-03][00:00:07][t][INFO] \n");
}

TEST(LogLine, FormatterPrintsTheRecordsLoggerNameAsTarget) {
  // log_msg holds views of its texts rather than copies; string literals outlive it.
  spdlog::details::log_msg msg(leap_day(), spdlog::source_loc{}, "kovane_capture_lib::platform::tray",
                               spdlog::level::warn, "tray menu update failed: gone");
  LogLineFormatter formatter;
  spdlog::memory_buf_t out;
  formatter.format(msg, out);
  // The buffer has no terminating NUL, so the string is built from its length.
  EXPECT_EQ(std::string(out.data(), out.size()),
            "[2024-02-29][23:05:09][kovane_capture_lib::platform::tray][WARN] tray menu update failed: gone\n");
}

TEST(KeepOneLogFile, RotatesOnlyWhenANonEmptyFileWouldPassTheLimit) {
  struct Case {
    const char* name;
    std::size_t existing;  // bytes already in the file
    std::size_t record;
    bool replaced;
  };
  // The limit below is 40000 bytes and may be reached: 39990 + 10 stays, 39990 + 11 = 40001
  // replaces the file. An empty file has nothing to drop, so a record of 40001 bytes is written
  // whole, beyond the limit.
  const Case cases[] = {
      {"fits exactly", 39990, 10, false},
      {"one byte over", 39990, 11, true},
      {"empty file takes an oversized record", 0, 40001, false},
      {"oversized record after content", 5, 40001, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto path = dir / "kovane capture.log";
    write_text(path, std::string(c.existing, 'o'));
    auto file = KeepOneLogFile::open(path, 40000);
    ASSERT_TRUE(file) << file.error();
    const std::string record(c.record, 'n');
    ASSERT_TRUE(file->write(record));
    // On replacement all the old content goes and the record is written unsplit.
    const std::string expected = c.replaced ? record : std::string(c.existing, 'o') + record;
    EXPECT_EQ(read_text(path), expected);
    // The size covers the bytes that were there before opening, not just those written through
    // this object.
    EXPECT_EQ(file->size(), expected.size());
  }
}

TEST(KeepOneLogFile, AFileAtTheLimitIsReplacedBeforeTheFirstRecord) {
  // Opening is stricter than writing: a write may bring the file to exactly 40000 bytes, but a
  // file found at 40000 is emptied at once.
  for (std::size_t existing : {std::size_t{40000}, std::size_t{52000}}) {
    SCOPED_TRACE(existing);
    ScratchDir dir;
    const auto path = dir / "kovane capture.log";
    write_text(path, std::string(existing, 'o'));
    auto file = KeepOneLogFile::open(path, 40000);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->size(), 0u);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_TRUE(file->write("first\n"));
    EXPECT_EQ(read_text(path), "first\n");
  }
}

TEST(KeepOneLogFile, KeepsNoOlderFileAndCreatesItWithTheUmask) {
  ScratchDir dir;
  const auto path = dir / "kovane capture.log";
  // The umask belongs to the process, so it is fixed at 022 to make the expected 0644 independent
  // of the environment, and restored before an assertion can leave the test.
  const mode_t previous = ::umask(022);
  auto file = KeepOneLogFile::open(path, 100);
  ::umask(previous);
  ASSERT_TRUE(file) << file.error();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Each record is 11 bytes, so nine make 99 and a tenth would make 110. Records 10, 19 and 28
  // each replace the file, and the last three leave 33 bytes.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(file->write("0123456789\n"));
  EXPECT_LE(std::filesystem::file_size(path), 100u);
  // A single directory entry shows that no replaced file was kept under another name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(InstallLogging, DefaultLoggerWritesInfoAndAboveToTheFile) {
  ScratchDir dir;
  const auto logs = dir / "state/com.kovane.capture/logs";
  auto previous = spdlog::default_logger();
  // The scratch folder starts without these subfolders, so installing has to create the whole
  // path.
  ASSERT_TRUE(install_logging(logs, "kovane capture.log", 40000));
  // Every level goes through the real logger; its own levels decide what reaches the file.
  const auto logger = spdlog::default_logger();
  for (auto level : {spdlog::level::trace, spdlog::level::debug, spdlog::level::info, spdlog::level::warn,
                     spdlog::level::err, spdlog::level::critical}) {
    logger->log(level, "record at {}", spdlog::level::to_string_view(level));
  }
  // The local logger still holds the installed one, so its sinks are not destroyed before the read
  // below: the records must already be in the file, not waiting for a flush on destruction.
  spdlog::set_default_logger(previous);

  const std::string text = read_text(logs / "kovane capture.log");
  EXPECT_EQ(text.find("record at trace"), std::string::npos) << text;
  EXPECT_EQ(text.find("record at debug"), std::string::npos) << text;
  // The end of each message is spdlog's own level name, the tag is ours: warn reads "warning" but
  // is tagged WARN, and critical is tagged ERROR.
  for (const char* line :
       {"][kovane_capture_lib][INFO] record at info\n", "][kovane_capture_lib][WARN] record at warning\n",
        "][kovane_capture_lib][ERROR] record at error\n", "][kovane_capture_lib][ERROR] record at critical\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  }
}

TEST(InstallLogging, AnUnwritableFolderLeavesStandardOutputAndSaysWhy) {
  ScratchDir dir;
  // A plain file where a folder is needed makes creation fail even for root, which permission bits
  // would not.
  write_text(dir / "not-a-folder", "x");
  auto previous = spdlog::default_logger();
  auto installed = install_logging(dir / "not-a-folder/logs", "kovane capture.log", 40000);
  // Counted before the former logger is put back, since afterwards default_logger() would return
  // that one.
  const std::size_t sinks = spdlog::default_logger()->sinks().size();
  spdlog::set_default_logger(previous);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("not-a-folder"), std::string::npos);
  EXPECT_EQ(sinks, 1u);
}

}  // namespace
}  // namespace kovane::shell
