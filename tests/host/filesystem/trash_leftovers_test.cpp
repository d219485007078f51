#include "filesystem/trash_leftovers.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/database/temp_dir.h"

namespace kovane::filesystem {
namespace {

namespace fs = std::filesystem;

// Points the home Trash into a folder of the test's own for its lifetime.
class OwnDataHome {
 public:
  explicit OwnDataHome(const fs::path& folder) {
    if (const char* was = std::getenv("XDG_DATA_HOME")) previous_ = was;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~OwnDataHome() {
    if (previous_) {
      ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

 private:
  std::optional<std::string> previous_;
};

// One entry in the Trash's info folder beside an item that is still at its path: only an entry
// the Trash wrote for that item, whose item never arrived, goes.
TEST(TrashLeftovers, OnlyEntriesForTheItemWhoseItemNeverArrivedAreRemoved) {
  struct Case {
    const char* name;
    const char* item;         // the item's file name, in the test's Movies folder
    const char* entry;        // the file in info/
    std::string content;      // "PATH" stands for the item's percent-encoded path
    const char* trashedItem;  // a file in files/, or none
    bool removed;
  };
  const Case cases[] = {
      {"written, its item not moved", "take.mp4", "take.mp4.trashinfo", "[Trash Info]\nPath=PATH\n", nullptr, true},
      {"a numbered name, not written yet", "take.mp4", "take.2.mp4.trashinfo", "", nullptr, true},
      {"the temporary file it is written through", "take.mp4", "take.mp4.trashinfo.Ab12Cd", "[Trash Info]\nPath=PATH\n",
       nullptr, true},
      {"a name that needs escaping", "my take %é.mp4", "my take %é.mp4.trashinfo", "[Trash Info]\nPath=PATH\n", nullptr,
       true},
      {"a whole entry for an earlier item at that path", "take.mp4", "take.3.mp4.trashinfo",
       "[Trash Info]\nPath=PATH\n", "take.3.mp4", false},
      {"another item's entry with that name", "take.mp4", "take.4.mp4.trashinfo",
       "[Trash Info]\nPath=/elsewhere/take.mp4\n", nullptr, false},
      {"another name", "take.mp4", "other.mp4.trashinfo", "", nullptr, false},
      {"a name the Trash does not give", "take.mp4", "take.x.mp4.trashinfo", "", nullptr, false},
      {"not an entry", "take.mp4", "take.mp4.trashinfo.old", "", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    OwnDataHome data(dir / "data");
    const fs::path info = dir / "data/Trash/info";
    const fs::path files = dir / "data/Trash/files";
    fs::create_directories(info);
    fs::create_directories(files);
    fs::create_directories(dir / "Movies");
    const fs::path item = dir / "Movies" / c.item;
    std::ofstream(item) << "movie";
    std::string content = c.content;
    if (const auto at = content.find("PATH"); at != std::string::npos) {
      std::string escaped;
      for (const unsigned char ch : item.string()) {
        const bool plain = std::isalnum(ch) || ch == '/' || ch == '.' || ch == '-' || ch == '_';
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", ch);
        escaped += plain ? std::string(1, static_cast<char>(ch)) : std::string(hex);
      }
      content.replace(at, 4, escaped);
    }
    std::ofstream(info / c.entry) << content;
    if (c.trashedItem != nullptr) std::ofstream(files / c.trashedItem) << "earlier";

    EXPECT_EQ(remove_unfinished_trash_entries(item), c.removed ? 1u : 0u);
    EXPECT_EQ(fs::exists(info / c.entry), !c.removed);
    EXPECT_TRUE(fs::exists(item));
    if (c.trashedItem != nullptr) EXPECT_TRUE(fs::exists(files / c.trashedItem));
  }
}

}  // namespace
}  // namespace kovane::filesystem
