// The updater against a server on this computer with scripted replies and a key made here: a
// good package replaces the installed program in one step; every bad feed, package, signature or
// transfer is refused with its reason, leaves the installed program byte for byte as it was and
// nothing else behind, and the next good package still installs.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "kovane_working_files.h"
#include "shell/support/http_server.h"
#include "shell/support/scratch_dir.h"
#include "shell/support/update_packages.h"
#include "shell/updater/updater.h"
#include "shell/updater/version_probe.h"
#include "support/pace.h"

namespace kovane::shell::updater {
namespace {

using testing::HttpReply;
using testing::make_package;
using testing::PackageMember;
using testing::program_script;
using testing::read_bytes;

namespace fs = std::filesystem;

// Runs the whole update path against a local HTTP server, with a scratch folder standing in for
// the user's home and a signing key made for each test. A test describes a Release, publish turns
// it into a signed feed and a package on the server, and install takes it through check,
// check_replaceable, stage and replace_target. Afterwards the tests read the program's bytes and
// list the program and download folders, since a refusal has to leave both as they were.
class UpdaterTest : public ::testing::Test {
 public:
  // Each test gets its own fixture and so starts from a freshly installed 0.7.0.
  void SetUp() override {
    fs::create_directories(bin_);
    write_program(program_, program_script("0.7.0"));
  }

  // A new file gets no execute permission from the stream, and the program has to be run to be
  // asked its version.
  static void write_program(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, fs::perms(0755));
  }

  // A new context for each updater. The download folder is named here but not created by the
  // fixture.
  UpdaterContext context() const {
    UpdaterContext c{.settings = {{server_.url("/updates/latest.json")}, maker_.public_key_setting()},
                     .current_version = "0.7.0",
                     .platform = "linux-x86_64",
                     .program = program_,
                     .download_dir = dir_ / "cache" / "updates"};
    // Short limits, so that a silent server is given up on quickly; a busy machine's answers are
    // slow, not silent.
    c.limits.feed.total = kovane::testing::scaled(std::chrono::milliseconds(1500));
    // The limit is in whole seconds. Rounding up keeps a scaled time such as 1.5 s at 2 s, so it
    // never ends up shorter than asked for.
    c.limits.download.low_speed_time =
        std::chrono::ceil<std::chrono::seconds>(kovane::testing::scaled(std::chrono::seconds(1)));
    // 65536 bytes: room for the small scripts, too little for the 100 KiB program of the refusal
    // cases.
    c.limits.max_program_bytes = 64 * 1024;
    c.limits.version_probe = kovane::testing::scaled(std::chrono::milliseconds(1500));
    return c;
  }

  // Holds what a test wants to announce. The signature and the address are filled in by publish
  // when left empty, so a test that swaps the package still gets a valid signature for it, and the
  // refusal must then come from what is inside.
  struct Release {
    std::string version = "0.8.0";
    std::string package;
    std::string signature;  // empty: the maker's signature of the package
    std::string url;        // empty: the package on the server
    nlohmann::json notes = "Faster exports.";
  };

  // The script answers with the same version that the feed announces; staging refuses a program
  // where the two differ.
  Release good_release(const std::string& version = "0.8.0") {
    return Release{.version = version, .package = make_package({{"kovane-capture", program_script(version)}})};
  }

  // Publishes the feed and its package.
  void publish(const Release& release) {
    // Signed here and not in good_release, so that the signature covers the package as the test
    // left it.
    const std::string signature =
        release.signature.empty() ? maker_.signature_setting(release.package) : release.signature;
    // A braced list of pairs that each start with text becomes a JSON object, which is why the
    // platform entry needs its extra braces.
    nlohmann::json feed = {
        {"version", release.version},
        {"notes", release.notes},
        {"platforms",
         {{"linux-x86_64",
           {{"url", release.url.empty() ? server_.url("/p.tar.gz") : release.url}, {"signature", signature}}}}}};
    server_.reply("/updates/latest.json", {200, feed.dump()});
    // Served under this path even when the release names another address, which the redirect case
    // relies on.
    server_.reply("/p.tar.gz", {200, release.package});
  }

  // Checks, refuses or stages and replaces, as the install command does; the first error.
  std::expected<bool, std::string> install() {
    // True means replaced, false means that nothing newer was announced, and an error carries the
    // words of the first step that failed.
    auto updater = Updater::create(context());
    if (!updater) return std::unexpected(updater.error());
    auto update = updater->check();
    if (!update) return std::unexpected(update.error());
    // Two layers: the outer one says whether the check worked, the inner one whether it found an
    // update.
    if (!*update) return false;
    // Asked before stage, so that a copy which may not be replaced costs no download.
    if (auto replaceable = updater->check_replaceable(); !replaceable) return std::unexpected(replaceable.error());
    auto staged = updater->stage(**update);
    if (!staged) return std::unexpected(staged.error());
    if (auto replaced = staged->replace_target(); !replaced) return std::unexpected(replaced.error());
    return true;
  }

  // With an error code the listing doesn't throw: a folder that doesn't exist gives an empty list,
  // so "empty" also holds when the download folder was never made.
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
  }

  // Members are set up in this order and taken down in reverse: bin_ needs dir_, program_ needs
  // bin_, and the folder outlasts the server.
  testing::ScratchDir dir_;
  fs::path bin_ = dir_ / "home" / ".local" / "bin";
  fs::path program_ = bin_ / "kovane-capture";
  testing::SigningKey maker_;
  // Mutable so that context(), which is const, can ask the server for its address whatever its
  // methods allow.
  mutable testing::HttpServer server_;
};

TEST_F(UpdaterTest, ANewerSignedPackageReplacesTheProgramAndAnEqualOneIsNothingToInstall) {
  publish(good_release("0.7.0"));
  auto nothing = install();
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_FALSE(*nothing);
  // The feed alone settles it: for an equal version the package is not even asked for.
  EXPECT_EQ(server_.requests("/p.tar.gz"), 0);

  auto check = Updater::create(context())->check();
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->has_value());

  publish(good_release("0.8.0"));
  auto found = Updater::create(context())->check();
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ((*found)->version, "0.8.0");
  EXPECT_EQ((*found)->notes, "Faster exports.");

  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(*installed);
  EXPECT_EQ(read_bytes(program_), program_script("0.8.0"));
  // Runs the replaced file, which shows that it is executable as well as equal byte for byte.
  EXPECT_EQ(probe_version(program_, kovane::testing::scaled(std::chrono::seconds(5))), "kovane capture 0.8.0");
  // The hidden name that the program was unpacked under is gone too.
  EXPECT_EQ(names_in(bin_), std::vector<std::string>{"kovane-capture"});
  EXPECT_TRUE(names_in(dir_ / "cache" / "updates").empty());
}

TEST_F(UpdaterTest, EveryBadReleaseIsRefusedAndLeavesTheProgramAsItWas) {
  testing::SigningKey stranger;
  const std::string good = good_release().package;
  std::string flipped = good;
  // Changes one bit in the middle and keeps the length, so neither the size nor the transfer gives
  // it away.
  flipped[flipped.size() / 2] ^= 0x20;
  // Sound Base64 and four lines, but with signature lines far too short, so the refusal speaks of
  // damage and not of another key.
  const std::string damaged_signature = testing::to_base64("untrusted comment: x\nRUQ=\ntrusted comment: x\nAAAA\n");

  struct Case {
    const char* name;
    // Takes the fixture by its base type. Each test is a class derived from it, so the lambdas can
    // reach the members only while these are public.
    std::function<void(UpdaterTest&)> arrange;
    // Only the start is compared, because several messages go on with limits or with the transfer
    // library's own words.
    const char* reason;  // the start of the refusal's text
  };
  // Copies the change into the lambda it returns, since the parameter is gone by the time the case
  // runs.
  auto release_with = [](std::function<void(Release&)> change) {
    return [change](UpdaterTest& t) {
      Release release = t.good_release();
      change(release);
      t.publish(release);
    };
  };
  // Changes the package before publish signs it, so these cases pass the signature check and are
  // refused for their contents.
  auto package_of = [](std::vector<PackageMember> members) {
    return [members](Release& r) { r.package = make_package(members); };
  };
  auto feed = [](std::string json) {
    return [json](UpdaterTest& t) { t.server_.reply("/updates/latest.json", {200, json}); };
  };
  // Each case spoils one thing. The oversized feed is 70 * 1024 spaces and "{}", 71682 bytes
  // against 65536; leading spaces are valid JSON, so only its size is wrong. The program that
  // answers 0.9.9 is properly signed and packed, and only running it shows the difference.
  const Case cases[] = {
      {"one byte of the package flipped",
       [&](UpdaterTest& t) {
         t.publish(t.good_release());
         // Set after publish and in place of its reply, so the feed still carries the signature of
         // the unchanged package.
         t.server_.reply("/p.tar.gz", {200, flipped});
       },
       "the package is not signed by the maker: its signature does not match"},
      {"signed by another key", release_with([&](Release& r) { r.signature = stranger.signature_setting(r.package); }),
       "the package is not signed by the maker: it is signed by another key"},
      {"a damaged signature", release_with([&](Release& r) { r.signature = damaged_signature; }),
       "the signature is damaged"},
      {"the download cut halfway",
       [](UpdaterTest& t) {
         t.publish(t.good_release());
         // The signature is good, so the broken transfer is the only reason to refuse.
         t.server_.reply("/p.tar.gz", {200, t.good_release().package, HttpReply::Kind::CutHalfway});
       },
       "the download failed: transfer closed"},
      {"the download stalls halfway",
       [](UpdaterTest& t) {
         t.publish(t.good_release());
         // Ended by the low-speed limit that context() sets.
         t.server_.reply("/p.tar.gz", {200, t.good_release().package, HttpReply::Kind::StallMidBody});
       },
       "the download failed: Operation too slow"},
      {"the package is missing",
       [](UpdaterTest& t) {
         t.publish(t.good_release());
         t.server_.reply("/p.tar.gz", {404, "gone"});
       },
       "the download failed: The requested URL returned error: 404"},
      {"the feed fails",
       [](UpdaterTest& t) {
         t.server_.reply("/updates/latest.json", {500, "oops"});
       },
       "The requested URL returned error: 500"},
      {"the feed never answers",
       [](UpdaterTest& t) {
         // No byte ever comes, so the feed's total time limit has to end it.
         t.server_.reply("/updates/latest.json", {200, "", HttpReply::Kind::NeverAnswer});
       },
       "Operation timed out"},
      {"the feed is not JSON", feed("<html>maintenance</html>"), "the update feed is not JSON"},
      {"the feed has no valid version", feed(R"({"version":"v0.8","platforms":{}})"),
       "the update feed's version \"v0.8\" is not a version"},
      {"the feed has no package for this platform",
       feed(R"({"version":"0.8.0","platforms":{"windows-x86_64":{"url":"https://x","signature":"s"}}})"),
       "the update feed has no package for linux-x86_64"},
      {"the feed is larger than 64 KiB", feed(std::string(70 * 1024, ' ') + "{}"), "the download is larger than"},
      {"another member in the package",
       release_with(package_of({{"kovane-capture", program_script("0.8.0")}, {"extra", "x"}})),
       "the package holds \"extra\" besides the program"},
      {"a link in the package", release_with(package_of({{"kovane-capture", "/bin/sh", PackageMember::Kind::Symlink}})),
       "the package's \"kovane-capture\" is not a regular file"},
      {"a name that climbs out", release_with(package_of({{"../kovane-capture", program_script("0.8.0")}})),
       "the package holds \"../kovane-capture\" instead of the program alone"},
      {"a program over the cap", release_with(package_of({{"kovane-capture", std::string(100 * 1024, '#')}})),
       "the program in the package is larger than"},
      {"http to another computer", release_with([](Release& r) { r.url = "http://example.invalid/p.tar.gz"; }),
       "the download failed: http://example.invalid/p.tar.gz is not an https address"},
      {"a redirect to http",
       [](UpdaterTest& t) {
         Release release = t.good_release();
         release.url = t.server_.url("/moved.tar.gz");
         t.publish(release);
         // The first address is plain http on this computer, which is accepted; the redirect leads
         // to the same server and must still be refused. A good package waits at its target, so
         // following it would install and fail the test.
         t.server_.reply("/moved.tar.gz", {302, "", HttpReply::Kind::Normal, t.server_.url("/p.tar.gz")});
       },
       "the download failed:"},
      {"a program that answers another version",
       release_with(package_of({{"kovane-capture", program_script("0.9.9")}})),
       "the new program says \"kovane capture 0.9.9\" instead of version 0.8.0"},
      {"a program that does not answer", release_with(package_of({{"kovane-capture", "#!/bin/sh\nexec sleep 30\n"}})),
       "the new program does not start: it did not answer within"},
  };
  // Read once, before the first case: all cases run on the same installation, and each must hand
  // it on unchanged.
  const std::string before = read_bytes(program_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    auto installed = install();
    // Stops at the first case that installs, since the program would no longer be the one the
    // later cases compare with.
    ASSERT_FALSE(installed) << "installed";
    EXPECT_TRUE(installed.error().starts_with(c.reason)) << installed.error();
    EXPECT_EQ(read_bytes(program_), before);
    EXPECT_EQ(names_in(bin_), std::vector<std::string>{"kovane-capture"});
    EXPECT_TRUE(names_in(dir_ / "cache" / "updates").empty());
  }
  // Nothing of that stands in the way of the next good release.
  publish(good_release("0.8.1"));
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_bytes(program_), program_script("0.8.1"));
}

TEST_F(UpdaterTest, ACopyThatIsNotTheUsersOwnIsRefusedBeforeAnythingIsDownloaded) {
  // A newer release is really on offer, so the refusals below can't come from there being nothing
  // to install.
  publish(good_release());
  // A CMake cache beside the program is what marks a build folder; its contents don't matter, it
  // is empty here.
  std::ofstream(bin_ / "CMakeCache.txt") << "";
  auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "this copy runs from its build folder; update the source and build it again.");
  fs::remove(bin_ / "CMakeCache.txt");

  if (::geteuid() == 0) {
    // Another user's copy; only the superuser can make one here.
    ASSERT_EQ(::chown(program_.c_str(), 65534, 65534), 0);
    refused = install();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "this copy is installed for all users; update it the way it was installed.");
    // Given back, so that the install at the end finds the user's own copy again.
    ASSERT_EQ(::chown(program_.c_str(), 0, 0), 0);
  }
  // Has to come before the last install, which does fetch the package.
  EXPECT_EQ(server_.requests("/p.tar.gz"), 0);
  EXPECT_TRUE(install());
}

TEST_F(UpdaterTest, SettingsComeFromTheConfigurationFolderWithTheSameChecksAndNeverFallBack) {
  const UpdaterSettings builtin{{"https://updates.example/updates/latest.json"}, maker_.public_key_setting()};
  const fs::path config = dir_ / "config";
  fs::create_directories(config);
  // There is no updater.json in the folder yet, and only then do the built-in settings apply.
  auto read = read_updater_settings(config, builtin);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->endpoints, builtin.endpoints);

  struct Case {
    const char* name;
    std::string file;
    // Two stages: readable says that the file gives settings at all, usable that Updater::create
    // accepts them. Two endpoints or plain http to another computer pass the first and fail the
    // second.
    bool readable;
    bool usable;
  };
  const std::string key = maker_.public_key_setting();
  const Case cases[] = {
      {"this computer's server", R"({"endpoints":["http://127.0.0.1:9/updates/latest.json"],"pubkey":")" + key + "\"}",
       true, true},
      {"https", R"({"endpoints":["https://example.org/updates/latest.json"],"pubkey":")" + key + "\"}", true, true},
      {"not JSON", "endpoints=x", false, false},
      {"endpoints not a list", R"({"endpoints":"https://example.org","pubkey":")" + key + "\"}", false, false},
      {"no key", R"({"endpoints":["https://example.org"]})", false, false},
      {"two endpoints", R"({"endpoints":["https://a.example","https://b.example"],"pubkey":")" + key + "\"}", true,
       false},
      {"plain http elsewhere", R"({"endpoints":["http://example.org/latest.json"],"pubkey":")" + key + "\"}", true,
       false},
      {"a key that is not one", R"({"endpoints":["https://example.org"],"pubkey":"c2hvcnQ="})", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(config / "updater.json", std::ios::trunc) << c.file;
    auto settings = read_updater_settings(config, builtin);
    ASSERT_EQ(static_cast<bool>(settings), c.readable) << (settings ? "" : settings.error());
    // An unreadable file ends in an error and not in the built-in settings.
    if (!settings) continue;
    EXPECT_NE(settings->endpoints, builtin.endpoints);
    auto made = context();
    // The rest of the context is known to work, so create decides on the settings alone.
    made.settings = *settings;
    EXPECT_EQ(static_cast<bool>(Updater::create(made)), c.usable);
  }
}

TEST_F(UpdaterTest, LeftoversOfAnEarlierRunAreRemovedAndNothingElse) {
  const fs::path downloads = dir_ / "cache" / "updates";
  fs::create_directories(downloads);
  for (const auto& name : {"package-abc123", "package-zzzzzz"}) std::ofstream(downloads / name) << "partial";
  // A process that has ended, for the maker of a crashed run's file.
  const pid_t gone = ::fork();
  // The child leaves by _exit, so it runs none of the test program's exit handlers or destructors.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // The child has been waited for, so its id belongs to no process any more; before that it would
  // still exist as a zombie.
  const std::string crashed = working_files::name_for("kovane-capture", gone, "abcdefghijkl");
  // The parent process is alive and is not this one, so its file may still be in use and must
  // stay.
  const std::string running = working_files::name_for("kovane-capture", ::getppid(), "abcdefghijkl");
  // The maker is gone here too, but the file belongs to another program name.
  const std::string other = working_files::name_for("notes.txt", gone, "abcdefghijkl");
  for (const auto& name : {crashed, running, other, std::string("other-program")}) std::ofstream(bin_ / name) << "x";
  Updater::remove_leftovers(downloads, program_);
  EXPECT_TRUE(names_in(downloads).empty());
  auto left = names_in(bin_);
  // A folder is listed in no fixed order, so both sides are sorted before they are compared.
  std::sort(left.begin(), left.end());
  // Of the five names in the folder, only the crashed run's is missing here.
  std::vector<std::string> expected{running, other, "kovane-capture", "other-program"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

}  // namespace
}  // namespace kovane::shell::updater
