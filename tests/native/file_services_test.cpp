#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using testing::errorMessage;
using testing::invoke;

// The test script points XDG_DATA_HOME at a scratch tree, so this is a Trash of the test's own.
fs::path trashFiles() {
  return fs::path(g_get_user_data_dir()) / "Trash" / "files";
}

TEST(MoveToTrash, FilesAndFoldersGoToTheTrashNotAway) {
  testing::ScratchDir dir;
  const std::string stamp = dir.path().filename().string();
  const fs::path file = dir / ("trashed-" + stamp + ".mp4");
  const fs::path folder = dir / ("trashed-folder-" + stamp);
  std::ofstream(file) << "movie";
  fs::create_directories(folder / "inside");

  for (const auto& item : {file, folder}) {
    SCOPED_TRACE(item.string());
    EXPECT_EQ(errorMessage(invoke("move_to_trash", {{"path", item.string()}})), "");
    EXPECT_FALSE(fs::exists(item));
    const fs::path trashed = trashFiles() / item.filename();
    EXPECT_TRUE(fs::exists(trashed));
    std::error_code ignored;
    fs::remove_all(trashed, ignored);
    fs::remove(trashFiles().parent_path() / "info" / (item.filename().string() + ".trashinfo"), ignored);
  }

  EXPECT_EQ(errorMessage(invoke("move_to_trash", {{"path", file.string()}})), "File does not exist");
  EXPECT_EQ(errorMessage(invoke("move_to_trash", {{"path", "clip.mp4"}})), "path must be an absolute POSIX path");
}

}  // namespace
}  // namespace kovane::native
