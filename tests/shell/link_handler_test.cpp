// The program as the desktop's handler of its links: which entry handles them, and the default
// in the user's mimeapps.list that lets a link reach it, never taking over another program's.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "shell/link_handler.h"
#include "shell/support/scratch_dir.h"
#include "shell/support/update_packages.h"

namespace kovane::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// Points the data, system and config folders into one scratch directory, so registration works
// there and not in the real user's folders. GoogleTest builds a new fixture for each TEST_F, but
// rows looped over inside one test share the directory.
class LinkHandler : public ::testing::Test {
 protected:
  // The argument stands for what the desktop reports as the links' present handler, with nullopt
  // for none. The callback gives that same answer whichever type it is asked about, and captures
  // its own copy, so it stays valid after this function returns.
  LinkHandlerSetup setup(std::optional<std::string> current_default = std::nullopt) const {
    return LinkHandlerSetup{.product_name = "kovane capture",
                            .installed_entry = "com.kovane.capture.desktop",
                            .handler_entry = "kovane-capture-handler.desktop",
                            .executable = "/opt/build/kovane-capture",
                            .schemes = {"kovane-capture"},
                            .data_home = dir_ / "data",
                            .data_dirs = {dir_ / "system"},
                            .config_home = dir_ / "config",
                            .current_default = [current_default](const std::string&) { return current_default; }};
  }
  // The file name matches installed_entry in setup(), which is how registration can find it. The
  // stream is a temporary, so the file is closed before the function returns.
  void install_entry(const fs::path& data, const std::string& mime_types) {
    fs::create_directories(data / "applications");
    std::ofstream(data / "applications" / "com.kovane.capture.desktop")
        << "[Desktop Entry]\nType=Application\nName=kovane capture\nExec=kovane-capture %u\nMimeType=" << mime_types
        << "\n";
  }
  fs::path mimeapps() const { return dir_ / "config" / "mimeapps.list"; }

  testing::ScratchDir dir_;
};

// A first start with no installed entry and no default: registration has to write both the entry
// and the default.
TEST_F(LinkHandler, ARunningCopyThatIsNotInstalledWritesItsOwnEntryAndBecomesTheDefault) {
  auto outcome = register_link_handler(setup());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->entry, "kovane-capture-handler.desktop");
  EXPECT_TRUE(outcome->entry_written);
  EXPECT_EQ(outcome->defaults_set, std::vector<std::string>{"x-scheme-handler/kovane-capture"});
  const std::string entry = read_bytes(dir_ / "data" / "applications" / "kovane-capture-handler.desktop");
  // The entry must start the running executable by its full path, as nothing has put this copy on
  // the search path.
  EXPECT_NE(entry.find("Exec=/opt/build/kovane-capture %u\n"), std::string::npos) << entry;
  // The test never creates the config folder, so the whole file, group heading included, has to
  // come from registration.
  EXPECT_EQ(read_bytes(mimeapps()),
            "[Default Applications]\nx-scheme-handler/kovane-capture=kovane-capture-handler.desktop;\n");

  // The next start finds everything in place and writes nothing.
  auto again = register_link_handler(setup("kovane-capture-handler.desktop"));
  // The handler's name passed to setup() is what the callback reports as the current default; the
  // callback does not read it from the file written above.
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->entry_written);
  EXPECT_TRUE(again->defaults_set.empty());
}

// What counts is that the installed entry declares the scheme in MimeType, not that it exists: the
// last row installs one listing just text/plain, and the handler entry is written after all.
TEST_F(LinkHandler, AnInstalledEntryHandlesTheLinksAndNoHandlerEntryIsWritten) {
  struct Case {
    const char* name;
    fs::path data;
    std::string mime_types;
    const char* entry;
  };
  const Case cases[] = {
      {"in the user's data folder", dir_ / "data", "x-scheme-handler/kovane-capture;", "com.kovane.capture.desktop"},
      {"in a system data folder", dir_ / "system", "text/plain;x-scheme-handler/kovane-capture;",
       "com.kovane.capture.desktop"},
      {"an entry that does not declare the links", dir_ / "system", "text/plain;", "kovane-capture-handler.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so each starts from nothing. A handler entry or mimeapps.list
    // left by the row before would change what registration finds and writes.
    fs::remove_all(dir_ / "data");
    fs::remove_all(dir_ / "system");
    fs::remove_all(dir_ / "config");
    install_entry(c.data, c.mime_types);
    auto outcome = register_link_handler(setup());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->entry, c.entry);
    // Checks both directions: the handler entry is on disk exactly when it is the one chosen.
    EXPECT_EQ(fs::exists(dir_ / "data" / "applications" / "kovane-capture-handler.desktop"),
              std::string_view(c.entry) == "kovane-capture-handler.desktop");
    // setup() reports no default here, so a default is written in every row, and it must name the
    // entry that was chosen.
    EXPECT_NE(read_bytes(mimeapps()).find(std::string("x-scheme-handler/kovane-capture=") + c.entry + ";"),
              std::string::npos);
  }
}

TEST_F(LinkHandler, AnotherProgramsDefaultAndTheRestOfTheFileAreKept) {
  // An ofstream creates a file but not its folder.
  fs::create_directories(dir_ / "config");
  // A second group follows the defaults, so a line simply appended to the file would land under
  // the wrong heading.
  const std::string theirs =
      "# chosen by the user\n[Default Applications]\ntext/html=browser.desktop;\n\n[Added Associations]\n"
      "image/png=viewer.desktop;\n";
  std::ofstream(mimeapps()) << theirs;

  // The desktop already opens the links with another program.
  auto outcome = register_link_handler(setup("other-recorder.desktop"));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->defaults_set.empty());
  // Compared byte for byte: not even comments or blank lines may change when another program holds
  // the links.
  EXPECT_EQ(read_bytes(mimeapps()), theirs);

  // A default written in the file is never replaced either.
  EXPECT_EQ(with_default_application("[Default Applications]\nx-scheme-handler/kovane-capture=mine.desktop;\n",
                                     "x-scheme-handler/kovane-capture", "kovane-capture-handler.desktop"),
            std::nullopt);

  // Now the callback reports no default and the file names none for the scheme, so the line may be
  // added to the existing text.
  outcome = register_link_handler(setup());
  ASSERT_TRUE(outcome);
  const std::string text = read_bytes(mimeapps());
  for (const char* kept :
       {"# chosen by the user", "text/html=browser.desktop;", "[Added Associations]", "image/png=viewer.desktop;",
        "x-scheme-handler/kovane-capture=kovane-capture-handler.desktop;"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
  }
  // A key belongs to the heading above it, so the new line has to come before the next heading to
  // count as a default.
  EXPECT_LT(text.find("x-scheme-handler/kovane-capture="), text.find("[Added Associations]"));
}

TEST_F(LinkHandler, ReadsTheSystemDataFoldersAsTheDesktopDoes) {
  // An unset variable and an empty one both give the two standard folders, in this order.
  EXPECT_EQ(xdg_data_dirs(nullptr), (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));
  EXPECT_EQ(xdg_data_dirs(""), (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));
  // Relative and empty parts are dropped, the order is kept, and "/b/" keeps its slash, which
  // matters because fs::path treats "/b" and "/b/" as different.
  EXPECT_EQ(xdg_data_dirs("/a:relative::/b/"), (std::vector<fs::path>{"/a", "/b/"}));
}

}  // namespace
}  // namespace kovane::shell
