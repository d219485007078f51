/*
 * Tests that the first process to claim a runtime folder becomes its server and that later
 * launches hand it their arguments over a Unix socket. The tests claim the folder in the test
 * process and read what arrives through `Inbox`, which bridges the server's thread and the test's.
 * Where a second process is needed, `fork_child` parks it on a pipe until `release`, and its exit
 * status reports the outcome.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "shell/single_instance.h"
#include "support/pace.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using testing::ScratchDir;

// Collects hand-overs from the server's thread.
class Inbox {
 public:
  // The returned function captures `this`, so the inbox must outlive the server; the tests declare
  // it before the claim, which is then destroyed first.
  SingleInstanceServer::Handler handler() {
    return [this](Handover handover) {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(handover));
      arrived_.notify_all();
    };
  }
  // Returns a copy of what has arrived even when the time runs out, so callers still have to check
  // the size.
  std::vector<Handover> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kovane::testing::scaled(std::chrono::seconds(20)),
                      [&] { return received_.size() >= count; });
    return received_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Handover> received_;
};

// Runs `body` in a child process that waits for the parent's go; returns the child's pid and
// the pipe that releases it.
struct Child {
  pid_t pid = -1;
  int go = -1;

  void release() {
    char byte = 1;
    ASSERT_EQ(::write(go, &byte, 1), 1);
    ::close(go);
  }
  int wait_status() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal maps above 128, as in a shell: signal 9 gives 137, apart from the
    // tests' own codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// The body's return value becomes the exit status. `_exit` keeps the child from running exit
// handlers inherited from the test runner.
template <class Body>
Child fork_child(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    char byte = 0;
    // If the parent goes away without writing, the read meets end of file and the child exits with
    // 90. That works only because it closed its own copy of the write end.
    if (::read(fds[0], &byte, 1) != 1) ::_exit(90);
    ::_exit(body());
  }
  ::close(fds[0]);
  return Child{pid, fds[1]};
}

TEST(Handover, EncodingKeepsEveryArgumentExactly) {
  const Handover cases[] = {
      {{}, ""},
      {{"/usr/bin/kovane-capture"}, "/home/u"},
      {{"/usr/bin/kovane-capture", "kovane-capture://record/toggle", "", "a b\nc", "ünï\x01"}, "/tmp/dir with space"},
  };
  for (const auto& handover : cases) {
    auto decoded = decode_handover(encode_handover(handover));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, handover);
  }
  EXPECT_FALSE(decode_handover(""));
  EXPECT_FALSE(decode_handover("hello\0"));
  EXPECT_FALSE(decode_handover(encode_handover({{"x"}, "/"}).substr(0, 20)));
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirstAndEnds) {
  ScratchDir dir;
  const auto runtime = dir / "runtime/com.kovane.capture";
  const Handover second{{"/usr/bin/kovane-capture", "kovane-capture://open/settings"}, "/home/second"};

  // The second process is forked before the first starts its server thread.
  Child child = fork_child([&] {
    auto claim = claim_instance(runtime, second, [](Handover) {});
    if (!claim) return 2;
    // 0 means handed over, 2 that the claim failed, 3 that this process became the server itself.
    return std::holds_alternative<HandedOver>(*claim) ? 0 : 3;
  });
  ASSERT_GT(child.pid, 0);

  Inbox inbox;
  auto claim = claim_instance(runtime, Handover{{"first"}, "/"}, inbox.handler());
  ASSERT_TRUE(claim) << claim.error();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstanceServer>>(*claim));

  // The first process holds the claim by now; released earlier, the child could win it and exit
  // with 3.
  child.release();
  EXPECT_EQ(child.wait_status(), 0);
  const auto received = inbox.wait_for(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], second);

  struct stat st {};
  ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((runtime / "instance.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SingleInstance, AStaleSocketFromACrashedRunIsReplaced) {
  ScratchDir dir;
  const auto runtime = dir / "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  {
    // A socket file nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (runtime / "instance.sock").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Binding creates the file and closing the descriptor does not remove it, so the path stays
    // behind with no listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  Inbox inbox;
  auto claim = claim_instance(runtime, Handover{{"first"}, "/"}, inbox.handler());
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstanceServer>>(*claim));
  ASSERT_TRUE(hand_over(runtime / "instance.sock", Handover{{"again"}, "/x"}));
  EXPECT_EQ(inbox.wait_for(1).at(0).cwd, "/x");
}

TEST(SingleInstance, RefusesAFolderItCannotKeepPrivate) {
  ScratchDir dir;
  // The link leads to a real folder, so a check that followed it would still find a folder.
  std::filesystem::create_symlink(dir.path(), dir / "link");
  auto claim = claim_instance(dir / "link", Handover{}, [](Handover) {});
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().find("is not a folder"), std::string::npos) << claim.error();
}

TEST(SingleInstance, RefusesAHandoverFromAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ScratchDir dir;
  const auto runtime = dir / "runtime";
  Inbox inbox;
  auto claim = claim_instance(runtime, Handover{{"first"}, "/"}, inbox.handler());
  ASSERT_TRUE(claim) << claim.error();
  // Open the folder and socket so the other user can reach the server itself; only the
  // credential check stands in the way.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(runtime.c_str(), 0755);
  ::chmod((runtime / "instance.sock").c_str(), 0666);

  Child child = fork_child([&] {
    // The group goes first, since after `setuid` the process no longer has the right to change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 4;
    auto sent = hand_over(runtime / "instance.sock", Handover{{"intruder"}, "/"});
    if (sent) return 0;
    // Failing to connect at all would mean the credential check was never reached.
    return sent.error().find("cannot connect") != std::string::npos ? 5 : 1;
  });
  ASSERT_GT(child.pid, 0);
  child.release();
  // 1 is an error other than failing to connect; 0 would be an accepted hand-over, 4 a failed
  // change of user.
  EXPECT_EQ(child.wait_status(), 1);

  // The server still serves its own user afterwards.
  ASSERT_TRUE(hand_over(runtime / "instance.sock", Handover{{"owner"}, "/"}));
  const auto received = inbox.wait_for(1);
  // A single entry, the owner's, also shows that the refused hand-over did not reach the handler.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].argv, std::vector<std::string>{"owner"});
}

}  // namespace
}  // namespace kovane::shell
