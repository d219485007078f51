/*
 * Checks the helpers that register a link scheme with the desktop and pick its links out of a
 * command line. Two tests look at the quoted program path and the entry that carries it, one
 * filters arguments, and one writes a file in a scratch folder. The tests share no state.
 */
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "shell/deep_link.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using testing::ScratchDir;

TEST(DeepLink, PicksTheLinksOfTheSchemeOutOfACommandLine) {
  const std::vector<std::string> schemes = {"kovane-capture"};
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"no arguments", {"/usr/bin/kovane-capture"}, {}},
      {"one link", {"kovane-capture", "kovane-capture://record/toggle"}, {"kovane-capture://record/toggle"}},
      {"scheme in capitals", {"x", "KOVANE-CAPTURE://open/app"}, {"KOVANE-CAPTURE://open/app"}},
      {"several, in order",
       {"x", "--automation", "kovane-capture://a/b", "other://c", "kovane-capture:d"},
       {"kovane-capture://a/b", "kovane-capture:d"}},
      {"lookalikes", {"x", "kovane-capture", "kovane-capturex://a", "https://kovane-capture://a"}, {}},
      {"argv[0] is never a link", {"kovane-capture://open/app"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(links_in_arguments(c.argv, schemes), c.links);
  }
}

TEST(DeepLink, QuotesTheProgramPathForTheExecKey) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // Two layers of escaping add up. The quoted argument puts a backslash before a quote, dollar,
  // backtick or backslash, and the entry's string value then doubles that backslash. So one
  // backslash in the path becomes two, then four. A percent sign is doubled because Exec uses it
  // for field codes such as %u.
  const Case cases[] = {
      {"/usr/bin/kovane-capture", "/usr/bin/kovane-capture"},
      {"/opt/kovane capture/bin", R"("/opt/kovane capture/bin")"},
      {"/opt/a\"b", R"("/opt/a\\"b")"},
      {"/opt/a$b`c", R"("/opt/a\\$b\\`c")"},
      {"/opt/a\\b", R"("/opt/a\\\\b")"},
      {"/opt/100%", R"("/opt/100%%")"},
      {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktop_exec_argument(c.path), c.exec);
  }
}

TEST(DeepLink, TheHandlerEntryDeclaresTheSchemes) {
  const std::vector<std::string> schemes = {"kovane-capture"};
  const std::string entry = scheme_handler_entry("kovane capture", "/usr/bin/kovane-capture", schemes);
  std::map<std::string, std::string> keys;
  std::istringstream lines(entry);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "[Desktop Entry]");
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    // Without this stop, npos + 1 would wrap to 0 and file the whole line under itself.
    ASSERT_NE(equals, std::string::npos) << line;
    keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "kovane capture");
  EXPECT_EQ(keys["Exec"], "/usr/bin/kovane-capture %u");
  EXPECT_EQ(keys["MimeType"], "x-scheme-handler/kovane-capture;");
  EXPECT_EQ(keys["NoDisplay"], "true");
}

TEST(DeepLink, WritesTheEntryOnlyWhenItChangesAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  const auto entry = dir / "data/applications/kovane-capture-handler.desktop";
  // The result has two layers: the outer tells whether the call succeeded, the inner whether it
  // wrote.
  auto first = write_file_if_changed(entry, "one\n");
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(*first);
  auto again = write_file_if_changed(entry, "one\n");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  auto changed = write_file_if_changed(entry, "two\n");
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);

  std::ifstream in(entry);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "two\n");
  // Counts all entries in the folder, so a leftover beside the target would make it 2.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(entry.parent_path()), std::filesystem::directory_iterator()),
      1);
}

}  // namespace
}  // namespace kovane::shell
