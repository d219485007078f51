#include "filesystem/leftovers.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/orphan_cleanup.h"
#include "host/core/test_core.h"
#include "kovane_working_files.h"

namespace kovane::filesystem {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process that lives until it is dropped.
class Sleeper {
 public:
  Sleeper() : pid_(::fork()) {
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~Sleeper() { end(); }
  // Ends it and leaves it for its parent to collect, as a program that has just quit is.
  void kill_only() {
    ::kill(pid_, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

std::string working_name(const std::string& target, pid_t maker) {
  return working_files::name_for(target, maker, "0123456789ab");
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(CrashLeftovers, OnlyWorkingFilesWhoseMakerIsGoneAreRemoved) {
  testing::TempTree tree;
  Sleeper gone;
  const pid_t dead = gone.pid();
  gone.end();
  Sleeper later;  // started after the aged files below were last written
  Sleeper ended;  // ended, and not collected yet
  ended.kill_only();
  struct Case {
    std::string name;
    std::chrono::seconds age;
    bool removed;
  };
  const Case cases[] = {
      {working_name("Clip.mp4", dead), 0s, true},
      {working_name("Shot.png", later.pid()), 3600s, true},   // that number now belongs to another process
      {working_name("Take.mov", later.pid()), 0s, false},     // its maker may still be writing it
      {working_name("Take 2.mov", ::getpid()), 0s, false},    // this process's own
      {working_name("Take 3.mov", ::getpid()), 3600s, true},  // an earlier run's that had the same number
      {working_name("Quit.mp4", ended.pid()), 0s, true},      // its maker has quit
      {working_name("Init.mp4", 1), 0s, false},
      {"Clip.merging.mp4", 0s, false},
      {".Clip.mp4.a1b2c3", 3600s, false},
      {"Clip.mp4", 3600s, false},
  };
  for (const auto& c : cases) {
    tree.write(c.name, "data");
    testing::set_age(tree / c.name, c.age);
  }
  // Named like a leftover but not a file: a folder, and a link (never followed, never removed).
  const std::string folder = working_name("Folder", dead);
  fs::create_directories(tree / folder / "inside");
  const std::string link = working_name("Link", dead);
  tree.write("target.txt", "precious");
  fs::create_symlink(tree / "target.txt", tree / link);

  const fs::path folders[] = {tree.root(), tree / "no-such-folder"};
  EXPECT_EQ(sweep_crash_leftovers(folders), 4u);
  std::set<std::string> left{folder, link, "target.txt"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(tree / c.name), !c.removed);
    if (!c.removed) left.insert(c.name);
  }
  EXPECT_EQ(names_in(tree.root()), left);
  EXPECT_FALSE(remove_if_crash_leftover(tree / "target.txt"));
}

TEST(CrashLeftovers, TheStartUpSweepLooksInEveryFolderTheProgramWritesTo) {
  testing::TempTree home;
  testing::TestCore t;
  t.edit_settings([&](settings::Settings& s) {
    s.storage.recordings_dir = (home / "Recordings").string();
    s.storage.screenshots_dir = (home / "Shots").string();
  });
  Sleeper gone;
  const pid_t dead = gone.pid();
  gone.end();
  const fs::path session = t.core->paths.sessions_dir / "5e55";
  const fs::path leftovers[] = {
      home / "Recordings" / working_name("Demo (Recovered).mp4", dead),
      home / "Shots" / working_name("Shot.png", dead),
      session / working_name("capture.mp4", dead),
      t.core->paths.thumbnails_dir / working_name("r1.jpg", dead),
  };
  for (const auto& path : leftovers) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "half";
  }
  const fs::path recording = home / "Recordings" / "Demo.mp4";
  std::ofstream(recording) << "movie";

  cleanup_orphans(*t.core);

  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(recording));
  // The session folder held nothing but the leftover: it goes too.
  EXPECT_FALSE(fs::exists(session));
}

}  // namespace
}  // namespace kovane::filesystem
