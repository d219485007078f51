/*
 * Checks where the app's folders are placed and how a private one is made. app_dirs works the
 * paths out from an id and a lookup function for variables, so the tests can hand it a made-up
 * environment. ensure_private_dir works on the real disk, inside a scratch folder.
 */
#include <sys/stat.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "shell/app_dirs.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using testing::ScratchDir;

TEST(AppDirs, FollowTheXdgVariablesWithHomeDefaults) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Env env;
    AppDirs expected;
  };
  // A relative value counts as not set. Without a usable XDG_RUNTIME_DIR the runtime folder goes
  // below the cache. The last case has no source for the config folder: the call still succeeds
  // and leaves that path empty.
  const Case cases[] = {
      {"defaults",
       {{"HOME", "/home/u"}},
       {"/home/u/.local/share/id", "/home/u/.cache/id", "/home/u/.local/state/id/logs", "/home/u/.cache/id/runtime",
        "/home/u/.config/id"}},
      {"variables",
       {{"HOME", "/home/u"},
        {"XDG_DATA_HOME", "/d"},
        {"XDG_CACHE_HOME", "/c"},
        {"XDG_STATE_HOME", "/s"},
        {"XDG_CONFIG_HOME", "/k"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       {"/d/id", "/c/id", "/s/id/logs", "/run/user/1000/id", "/k/id"}},
      {"relative values are ignored",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_RUNTIME_DIR", "run"}, {"XDG_CONFIG_HOME", "k"}},
       {"/home/u/.local/share/id", "/home/u/.cache/id", "/home/u/.local/state/id/logs", "/home/u/.cache/id/runtime",
        "/home/u/.config/id"}},
      {"no HOME needed when everything is set",
       {{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}, {"XDG_STATE_HOME", "/s"}},
       {"/d/id", "/c/id", "/s/id/logs", "/c/id/runtime"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer handed back refers into the case's map, which outlives the call.
    auto dirs = app_dirs("id", [&](const char* name) -> const char* {
      auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    });
    ASSERT_TRUE(dirs) << dirs.error();
    EXPECT_EQ(dirs->data, c.expected.data);
    EXPECT_EQ(dirs->cache, c.expected.cache);
    EXPECT_EQ(dirs->logs, c.expected.logs);
    EXPECT_EQ(dirs->runtime, c.expected.runtime);
    EXPECT_EQ(dirs->config, c.expected.config);
  }
  // With no variable at all there is nowhere to put the data, so the call fails.
  EXPECT_FALSE(app_dirs("id", [](const char*) -> const char* { return nullptr; }));
}

TEST(AppDirs, APrivateFolderIsMadeOwnerOnly) {
  ScratchDir dir;
  const auto made = dir / "a/b";
  ASSERT_TRUE(ensure_private_dir(made));
  std::filesystem::create_directories(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  // An existing folder open to others is accepted, but tightened from 0755 to 0700.
  ASSERT_TRUE(ensure_private_dir(dir / "open"));
  for (const auto& path : {made, dir / "open"}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
  }

  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(ensure_private_dir(dir / "file"));
  // The target has just been accepted as private, so it is the link that gets refused.
  std::filesystem::create_symlink(dir / "open", dir / "link");
  EXPECT_FALSE(ensure_private_dir(dir / "link"));
}

}  // namespace
}  // namespace kovane::shell
