/*
 * Exercises the native calls that move a file to the Trash, show it in a file manager or open it
 * in its default application. The reveal tests run on a private session bus, where a fake file
 * manager on its own thread can take the request. Without one, the folder goes to a small script
 * registered as the default application, which logs the paths it is given. Replies reach the
 * caller through GLib's default main context, so the tests turn that loop themselves while they
 * wait. Environment and bus have to be set up before the native call is made.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using testing::errorMessage;
using testing::invoke;

// The test script points XDG_DATA_HOME at a scratch tree, so this is a Trash of the test's own.
fs::path trashFiles() {
  // GLib takes this directory from XDG_DATA_HOME. The items lie in "files", and a sibling folder
  // "info" holds one .trashinfo record for each.
  return fs::path(g_get_user_data_dir()) / "Trash" / "files";
}

// Turns this thread's main loop, where a reveal finishes, until `done` holds (or for 5 s on an
// idle machine).
template <class Done>
bool turnTheLoopUntil(Done done) {
  return kovane::testing::wait_until(
      [&] {
        if (done()) return true;
        // FALSE keeps the iteration from blocking, so this runs what is pending and stops. The
        // effect on `done` is seen at the next poll, 10 ms later.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return false;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(10));
}

TEST(MoveToTrash, FilesAndFoldersGoToTheTrashNotAway) {
  testing::ScratchDir dir;
  // The scratch directory's name makes the file names unique. If the Trash already held the same
  // name, the new item would be stored under another one and the lookup below would miss it.
  const std::string stamp = dir.path().filename().string();
  const fs::path file = dir / ("trashed-" + stamp + ".mp4");
  const fs::path folder = dir / ("trashed-folder-" + stamp);
  std::ofstream(file) << "movie";
  // The folder is given something inside, so that moving it is more than removing an empty
  // directory.
  fs::create_directories(folder / "inside");

  for (const auto& item : {file, folder}) {
    SCOPED_TRACE(item.string());
    EXPECT_EQ(errorMessage(invoke("move_to_trash", {{"path", item.string()}})), "");
    EXPECT_FALSE(fs::exists(item));
    const fs::path trashed = trashFiles() / item.filename();
    EXPECT_TRUE(fs::exists(trashed));
    // Tidies up the item and its record. A failure here says nothing about the call under test, so
    // it is ignored.
    std::error_code ignored;
    fs::remove_all(trashed, ignored);
    fs::remove(trashFiles().parent_path() / "info" / (item.filename().string() + ".trashinfo"), ignored);
  }

  // The loop has already trashed this file, so the same path now stands for one that is missing.
  EXPECT_EQ(errorMessage(invoke("move_to_trash", {{"path", file.string()}})), "File does not exist");
  EXPECT_EQ(errorMessage(invoke("move_to_trash", {{"path", "clip.mp4"}})), "path must be an absolute POSIX path");
}

// A desktop of the test's own: a private session bus, and one application that opens folders
// and PNG images by writing the paths it was given to a file. Each test runs in its own
// process, so the environment is set before GLib reads it.
class DesktopHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = dir / "data";
    const fs::path config = dir / "config";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    const fs::path opener = dir / "opener.sh";
    // The script writes one path to a line and appends, so the log keeps earlier launches and a
    // test can check their order.
    std::ofstream(opener) << "#!/bin/sh\nfor p in \"$@\"; do printf '%s\\n' \"$p\" >> '" << opened_.string()
                          << "'; done\n";
    // The desktop entry runs the script directly, which needs the execute permission.
    fs::permissions(opener, fs::perms::owner_all);
    // %F hands over local paths instead of URIs, which is why the tests compare with plain paths.
    std::ofstream(data / "applications" / "kovane-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << opener.string()
        << " %F\nMimeType=inode/directory;image/png;\nNoDisplay=true\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\ninode/directory=kovane-test-opener.desktop\n"
                                               "image/png=kovane-test-opener.desktop\n";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Starting the bus also puts its address into DBUS_SESSION_BUS_ADDRESS, where GLib and
    // FakeFileManager look for it.
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    if (bus_ != nullptr) {
      g_test_dbus_down(bus_);
      g_object_unref(bus_);
    }
  }

  // The paths the opener was started with, once it has written them (it runs on its own).
  std::vector<std::string> opened(std::size_t expected) const {
    // Each poll reads the log from the start, so the list is cleared first. On a timeout the lines
    // found so far are returned, and the caller's comparison shows what is missing. With 0
    // expected, the log is read once without waiting.
    std::vector<std::string> lines;
    turnTheLoopUntil([&] {
      lines.clear();
      std::ifstream in(opened_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines.size() >= expected;
    });
    return lines;
  }

  // Declared before opened_, whose initialiser uses it: members are set up in the order of their
  // declaration.
  testing::ScratchDir dir;
  GTestDBus* bus_ = nullptr;

 private:
  fs::path opened_ = dir / "opened.txt";
};

// Answers ShowItems on the private bus from a thread of its own, keeping the URIs it was shown.
class FakeFileManager {
 public:
  // `late`: the answers wait until answerNow().
  explicit FakeFileManager(bool late = false) : late_(late) {
    // The thread starts in the constructor's body, when the mutex and the other members it uses
    // exist. The wait then holds the caller until serve has filled in the loop, the context and
    // the name's state.
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeFileManager() {
    // The loop and its context are released after the join, because serve uses both until it
    // returns.
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  // Read without the lock: serve sets it before it reports ready, and the constructor returns only
  // after that.
  bool owns_name() const { return owns_name_; }
  // Returns a copy, since on_call may append on the manager's thread while the test reads.
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Answers the calls held so far, on the manager's own thread.
  void answerNow() {
    // Hands the work to the context that the manager's thread runs and does not wait for it, so
    // the test turns its own loop afterwards to receive the answers.
    g_main_context_invoke(
        context_,
        [](gpointer self) -> gboolean {
          auto* manager = static_cast<FakeFileManager*>(self);
          std::lock_guard lock(manager->mutex_);
          for (GDBusMethodInvocation* invocation : manager->held_)
            g_dbus_method_invocation_return_value(invocation, nullptr);
          // Answering uses up an invocation, so the pointers are dropped and cannot be answered
          // twice.
          manager->held_.clear();
          return G_SOURCE_REMOVE;
        },
        this);
  }

 private:
  // ShowItems takes a list of URIs and a startup id and returns nothing, so its answers carry a
  // null value.
  static constexpr const char* kInterface =
      "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
      "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* manager = static_cast<FakeFileManager*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      // The iterator is newly allocated and freed below, while the strings marked with & still
      // belong to the parameters. The URIs are therefore copied into shown_.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      // Held to the end of this block, so it covers held_ as well as shown_.
      std::lock_guard lock(manager->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) manager->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
      // Returning without an answer leaves the caller's request open. The invocation then stays in
      // held_ until answerNow.
      if (manager->late_) {
        manager->held_.push_back(invocation);
        return;
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GLib delivers an object's calls in the context that was the thread's default at
    // registration. This must come first, or on_call would not run in this thread's loop.
    g_main_context_push_thread_default(context_);
    // A connection of its own, apart from the shared session connection, so that the manager is a
    // separate peer on the bus.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection != nullptr) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      // Registered before the name is requested, so whoever finds the name also finds the object.
      // `this` comes back as `self` in on_call.
      g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      g_dbus_node_info_unref(node);
      // If the name is already taken, the flag makes the bus say so at once instead of putting
      // this connection in a queue.
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        owns_name_ = answer == 1;  // primary owner
        g_variant_unref(reply);
      }
    }
    {
      // Reported even when the connection or the name failed, since the constructor would
      // otherwise wait forever. owns_name_ stays false then, and the tests check it.
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_context_pop_thread_default(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Guards ready_, shown_ and held_, which the test's thread and the manager's thread share.
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owns_name_ = false;
  bool late_ = false;
  std::vector<std::string> shown_;
  // Calls not yet answered; filled only when late_ is set.
  std::vector<GDBusMethodInvocation*> held_;
};

TEST_F(DesktopHandOff, RevealShowsTheFileInTheFileManager) {
  const fs::path file = dir / "Demo take.mp4";
  std::ofstream(file) << "movie";
  FakeFileManager manager;
  // Without the name, the reveal would fall back to opening the folder and the test would check
  // the wrong route.
  ASSERT_TRUE(manager.owns_name());

  EXPECT_EQ(errorMessage(invoke("reveal_in_finder", {{"path", file.string()}})), "");
  EXPECT_TRUE(turnTheLoopUntil([&] { return !manager.shown().empty(); }));
  // The manager receives a URI, so the space in the name arrives as %20.
  EXPECT_EQ(manager.shown(), std::vector<std::string>{"file://" + dir.path().string() + "/Demo%20take.mp4"});
}

// A file manager slow to answer holds nothing up: the reveal has returned before it answers, and
// its late answer still counts (the folder is not opened instead).
TEST_F(DesktopHandOff, ARevealDoesNotWaitForTheFileManagersAnswer) {
  const fs::path file = dir / "late.mp4";
  std::ofstream(file) << "movie";
  FakeFileManager manager(true);
  ASSERT_TRUE(manager.owns_name());

  EXPECT_EQ(errorMessage(invoke("reveal_in_finder", {{"path", file.string()}})), "");
  // Makes sure that the call has arrived, so answerNow has something to answer.
  ASSERT_TRUE(turnTheLoopUntil([&] { return !manager.shown().empty(); }));
  manager.answerNow();
  // Fifty turns of 10 ms give the answer at least half a second to arrive, and a mistaken fallback
  // the time to start the opener.
  for (int turn = 0; turn < 50; ++turn) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(opened(0).empty());
}

TEST_F(DesktopHandOff, WithoutAFileManagerTheFolderOpensAndFilesOpenInTheirApplication) {
  const fs::path file = dir / "shot.png";
  // A real PNG, so its type is image/png whether it is judged by name or by content.
  const auto pixels = testing::rampPixels(4, 3, image::PixelFormat::rgb);
  auto png = image::encode(testing::viewOf(pixels, 4, 3, image::PixelFormat::rgb), image::ImageKind::png);
  ASSERT_TRUE(png);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));

  EXPECT_EQ(errorMessage(invoke("reveal_in_finder", {{"path", file.string()}})), "");
  // No manager owns the name here, so the opener is given the containing folder and not the file.
  EXPECT_EQ(opened(1), std::vector<std::string>{dir.path().string()});

  EXPECT_EQ(errorMessage(invoke("open_with_default_app", {{"path", file.string()}})), "");
  // The log still holds the folder from the reveal, so the file is expected as its second line.
  EXPECT_EQ(opened(2), (std::vector<std::string>{dir.path().string(), file.string()}));

  EXPECT_EQ(errorMessage(invoke("open_with_default_app", {{"path", (dir / "gone.png").string()}})),
            "File does not exist");
}

// A desktop with a session bus but neither a file manager nor any application for folders: the
// reveal says that nothing could show the file instead of doing nothing.
TEST(BareDesktop, ARevealWithNothingToShowTheFileSaysSo) {
  testing::ScratchDir dir;
  // The empty "system" folder becomes XDG_DATA_DIRS, which hides the applications installed on the
  // machine. Otherwise one of them could open the folder.
  for (const char* name : {"data", "config", "system"}) fs::create_directories(dir / name);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (dir / "system").c_str(), 1);
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  const fs::path file = dir / "take.mp4";
  std::ofstream(file) << "movie";

  // With no way left to show the file, the failure comes back in the reply itself, without the
  // loop being turned.
  const std::string reply = invoke("reveal_in_finder", {{"path", file.string()}});
  EXPECT_EQ(errorMessage(reply), "No file manager could show the file");
  EXPECT_EQ(nlohmann::json::parse(reply)["error"]["code"], "IoError");

  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
}  // namespace kovane::native
