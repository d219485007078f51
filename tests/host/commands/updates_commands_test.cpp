// The update commands over the shell's updater and a server on this computer: the answers the
// settings screen reads, the install that swaps the program and restarts into it, and the
// refusals while a recording or an export runs or another installation is under way.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "export/job_table.h"
#include "host/core/test_core.h"
#include "host/platform/fake_app_handle.h"
#include "platform/app_handle.h"
#include "shell/support/http_server.h"
#include "shell/support/update_packages.h"
#include "shell/updater/updater.h"
#include "support/pace.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::testing::HttpReply;
using shell::testing::program_script;

// The arch value matters here: the handle turns it into the platform key, which has to match the
// feed's linux-x86_64 entry for a package to be found.
const json kUpdaterSystem = {{"os_version", "12.0.0"},
                             {"arch", "x86_64"},
                             {"supports_screen_capture_kit", true},
                             {"supports_system_audio", true},
                             {"supports_microphone_capture", true},
                             {"supports_screenshot_manager", true},
                             {"supports_hevc", true},
                             {"supports_prores", true}};

// The shell's handle with its updater pointed at the test's server; a restart is only noted.
class UpdatingHandle : public platform_testing::FakeAppHandle {
 public:
  // Builds a new updater from a copy of the context on each call, so a test can change the context
  // between commands and the next command picks it up. A failure to create one is handed back as
  // its text.
  std::expected<std::unique_ptr<shell::updater::Updater>, std::string> updater(std::string_view arch) const override {
    auto made = context;
    made.platform = shell::updater::platform_key(arch);
    auto updater = shell::updater::Updater::create(std::move(made));
    if (!updater) return std::unexpected(updater.error());
    return std::make_unique<shell::updater::Updater>(std::move(*updater));
  }
  void restart(const fs::path& program) override {
    // Some tests run the install on a second thread, so the list is written under a lock.
    std::lock_guard lock(mutex);
    restarted.push_back(program);
  }

  shell::updater::UpdaterContext context;
  std::vector<fs::path> restarted;
};

// Each test gets an installed program of version 0.7.0, a signing key, and a local server for the
// feed and the package. A test publishes a version, invokes a command and compares the reply, the
// program's bytes and the noted restarts.
class UpdatesCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    t.native->answer("get_system_info", kUpdaterSystem);
    fs::create_directories(program.parent_path());
    // The unnamed stream closes at the end of the statement, so the script is fully written before
    // its permissions change.
    std::ofstream(program) << program_script("0.7.0");
    // The installed program is a script and has to be executable, like the program it stands for;
    // 0755 is octal.
    fs::permissions(program, fs::perms(0755));
    // The public key comes from the same maker that signs in publish(), so the published packages
    // pass the signature check.
    handle.context = {.settings = {{server.url("/updates/latest.json")}, maker.public_key_setting()},
                      .current_version = "0.7.0",
                      .program = program,
                      .download_dir = t.tree / "cache" / "updates"};
    // The platform keeps a plain pointer to a member of this fixture, so TearDown has to clear it
    // before the fixture is destroyed.
    platform::set_app_handle(&handle);
  }
  void TearDown() override { platform::set_app_handle(nullptr); }

  // Puts a signed package and the feed announcing it on the server. Calling it again replaces both
  // replies, which lets one test move from 0.7.0 to 0.8.0.
  void publish(const std::string& version, json notes = "Faster exports.") {
    // The signature covers these exact bytes, so a test that serves another package must sign that
    // one and publish a feed of its own.
    const std::string package = shell::testing::make_package({{"kovane-capture", program_script(version)}});
    json feed = {
        {"version", version},
        {"notes", notes},
        {"platforms",
         {{"linux-x86_64", {{"url", server.url("/p.tar.gz")}, {"signature", maker.signature_setting(package)}}}}}};
    server.reply("/updates/latest.json", {200, feed.dump()});
    server.reply("/p.tar.gz", {200, package});
  }

  CommandResult invoke(const std::string& name) {
    Call call(name, json::object(), t.core);
    return runtime::block_on(find_command(name)->handler(call));
  }
  // Gives the error's JSON for a refusal, so a test can compare success and failure in the same
  // way.
  static std::string text(const CommandResult& result) {
    return result ? result_text(*result) : result.error().json_text;
  }

  kovane::testing::TestCore t;
  // Initialised from t.tree, so t must stay declared above it.
  fs::path program = t.tree / "home" / "bin" / "kovane-capture";
  shell::testing::SigningKey maker;
  shell::testing::HttpServer server;
  UpdatingHandle handle;
};

TEST_F(UpdatesCommands, CheckAnswersWhatTheFeedAnnounces) {
  struct Case {
    const char* version;
    json notes;
    const char* answer;
  };
  // Pre-releases sort below their release: 0.7.1-rc.1 is newer than 0.7.0 and is offered, while
  // 0.7.0-rc.1 is older and is not. When nothing is offered, version and notes are both null, even
  // though the feed has them.
  const Case cases[] = {
      {"0.8.0", "Faster exports.",
       R"({"available":true,"version":"0.8.0","notes":"Faster exports.","current_version":"0.7.0"})"},
      {"0.8.0", nullptr, R"({"available":true,"version":"0.8.0","notes":null,"current_version":"0.7.0"})"},
      {"0.7.0", "Same.", R"({"available":false,"version":null,"notes":null,"current_version":"0.7.0"})"},
      {"0.7.1-rc.1", "Soon.", R"({"available":true,"version":"0.7.1-rc.1","notes":"Soon.","current_version":"0.7.0"})"},
      {"0.7.0-rc.1", "Older.", R"({"available":false,"version":null,"notes":null,"current_version":"0.7.0"})"},
      {"v0.8", "Bad.",
       R"({"code":"Internal","message":"Couldn't check for updates: the update feed's version \"v0.8\" is not a version"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    publish(c.version, c.notes);
    EXPECT_EQ(text(invoke("check_for_update")), c.answer);
  }
  // Checking reads the feed alone; the package is not fetched in any of the cases above.
  EXPECT_EQ(server.requests("/p.tar.gz"), 0);

  // A server error is passed on inside the command's own message instead of being read as no
  // update.
  server.reply("/updates/latest.json", {503, "busy"});
  EXPECT_EQ(text(invoke("check_for_update")),
            R"({"code":"Internal","message":"Couldn't check for updates: The requested URL returned error: 503"})");
  // Without a handle there is no updater to ask, and the command must answer with an error of the
  // same form.
  platform::set_app_handle(nullptr);
  EXPECT_EQ(text(invoke("check_for_update")),
            R"({"code":"Internal","message":"Couldn't check for updates: the updater is not available here"})");
}

TEST_F(UpdatesCommands, InstallSwapsTheProgramAndRestartsIntoItOrSaysThereIsNothing) {
  // The feed offers the version already installed, so the command answers false and leaves the
  // program running.
  publish("0.7.0");
  EXPECT_EQ(text(invoke("install_update")), "false");
  EXPECT_TRUE(handle.restarted.empty());

  publish("0.8.0");
  EXPECT_EQ(text(invoke("install_update")), "true");
  // The file at the old path now holds the new version's script, and the restart was asked for
  // that same path, once.
  EXPECT_EQ(shell::testing::read_bytes(program), program_script("0.8.0"));
  EXPECT_EQ(handle.restarted, std::vector<fs::path>{program});
}

TEST_F(UpdatesCommands, InstallWaitsForRecordingsAndExportsToFinish) {
  publish("0.8.0");
  const std::string busy =
      R"({"code":"InvalidState","message":"The update couldn't be installed: finish the recording or export first."})";
  // Finalizing counts as busy too: the capture is over by then, but its file is still being
  // finished.
  for (auto state :
       {recorder::RecorderState::Recording, recorder::RecorderState::Paused, recorder::RecorderState::Finalizing}) {
    t.start_session("s1", state);
    EXPECT_EQ(text(invoke("install_update")), busy);
  }
  EXPECT_EQ(server.requests("/p.tar.gz"), 0) << "nothing is downloaded for a refused installation";
  // Ends the session, so that the next refusal can only come from the export.
  t.start_session("s1", recorder::RecorderState::Completed);

  {
    // The job table is shared with the export code and guarded by its mutex. The braces let go of
    // it before install_update runs, which has to consult the same table.
    std::lock_guard lock(t.core->export_jobs->mutex);
    t.core->export_jobs->jobs["job-1"] =
        exports::ExportJobEntry{.job = {.id = "job-1", .state = exports::ExportJobState::Running}};
  }
  EXPECT_EQ(text(invoke("install_update")), busy);
  {
    std::lock_guard lock(t.core->export_jobs->mutex);
    t.core->export_jobs->jobs["job-1"].job.state = exports::ExportJobState::Completed;
  }
  // After four refusals the old program is still in place and no restart was asked for.
  EXPECT_EQ(shell::testing::read_bytes(program), program_script("0.7.0"));
  EXPECT_TRUE(handle.restarted.empty());
  // The same call now succeeds, which shows that the refusals came from the recording and the
  // export and not from the package.
  EXPECT_EQ(text(invoke("install_update")), "true");
}

TEST_F(UpdatesCommands, ARecordingStartedDuringTheDownloadKeepsTheOldProgram) {
  // The new program takes a moment to answer for its version: the recording starts meanwhile.
  const std::string slow = "#!/bin/sh\nsleep 1\necho 'kovane capture 0.8.0'\n";
  // Built apart from publish() because its script differs; its signature and feed entry must be
  // made anew to match these bytes.
  const std::string package = shell::testing::make_package({{"kovane-capture", slow}});
  publish("0.8.0");
  server.reply("/p.tar.gz", {200, package});
  json feed = json::parse(R"({"version":"0.8.0","notes":null})");
  feed["platforms"]["linux-x86_64"] = {{"url", server.url("/p.tar.gz")},
                                       {"signature", maker.signature_setting(package)}};
  server.reply("/updates/latest.json", {200, feed.dump()});

  // std::launch::async starts the install at once. A deferred start would wait for get(), and the
  // loop below would never see a staged file.
  auto install = std::async(std::launch::async, [&] { return text(invoke("install_update")); });
  // True once the program's folder holds something besides the installed program, which means the
  // new one has been put beside it but not yet swapped in.
  auto staged = [&] {
    for (const auto& entry : fs::directory_iterator(program.parent_path())) {
      if (entry.path().filename() != "kovane-capture") return true;
    }
    return false;
  };
  while (!staged()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Begins after the installation's first look at the recorder, so the refusal below proves that
  // the state is looked at again before the swap.
  t.start_session("s1", recorder::RecorderState::Recording);
  EXPECT_EQ(
      install.get(),
      R"({"code":"InvalidState","message":"The update couldn't be installed: finish the recording or export first."})");
  EXPECT_EQ(shell::testing::read_bytes(program), program_script("0.7.0"));
  // The refused installation also removes what it had placed beside the program.
  EXPECT_FALSE(staged());
  EXPECT_TRUE(handle.restarted.empty());
}

TEST_F(UpdatesCommands, ASecondInstallWhileOneRunsIsRefused) {
  publish("0.8.0");
  // The package's server holds the first installation in its download.
  server.reply("/p.tar.gz", {200, std::string(4096, 'x'), HttpReply::Kind::NeverAnswer});
  // Set before the first install starts, because the updater works on a copy of the context. The
  // limit ends the stalled download; it is scaled for slow machines and rounded up to whole
  // seconds, so 2 stays 2 and 2.5 becomes 3.
  handle.context.limits.download.low_speed_time =
      std::chrono::ceil<std::chrono::seconds>(kovane::testing::scaled(std::chrono::seconds(2)));
  auto first = std::async(std::launch::async, [&] { return text(invoke("install_update")); });
  while (server.requests("/p.tar.gz") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The request count shows that the first install is inside its download, so this one meets it
  // under way and gets a message different from the one for a recording or an export.
  EXPECT_EQ(text(invoke("install_update")),
            R"({"code":"InvalidState","message":"An update is already being installed."})");
  // Only the beginning is compared, as the rest is the download's own wording. Waiting here also
  // ends the first install before the fixture is taken down.
  EXPECT_TRUE(first.get().starts_with(
      R"({"code":"Internal","message":"The update couldn't be installed: the download failed: )"));
  EXPECT_EQ(shell::testing::read_bytes(program), program_script("0.7.0"));
}

}  // namespace
}  // namespace kovane::commands
