/*
 * Checks how a project and its list of source recordings are stored, replaced, loaded and listed.
 * The tests call store_project, load_project and load_all_projects on the fixture's database, and
 * use raw SQL to set up states those calls would not produce and to read the source list back.
 * Results come in two layers: an error for a database failure, and inside a successful single load
 * an optional that is empty when the project does not exist. The last two tests cover a store that
 * fails part-way and stores that run on several threads at once.
 */
#include "database/projects.h"

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library_fixture.h"

namespace kovane::database {
namespace {

using testing::LibraryTest;

class ProjectStore : public LibraryTest {
 protected:
  // Reads the table directly, because the ProjectRow compared in these tests carries no source
  // list. The ORDER BY makes the result independent of insertion order. A failed step ends the
  // loop just like the last row, so a read error shows up as a shorter list.
  std::vector<std::string> sources(const std::string& project) {
    return db_->with([&](Connection& c) {
      auto stmt = c.prepare("SELECT recording_id FROM project_sources WHERE project_id = ?1 ORDER BY recording_id");
      EXPECT_TRUE(stmt->bind(1, project).has_value());
      std::vector<std::string> ids;
      while (stmt->step().value_or(false)) ids.push_back(stmt->column_text(0));
      return ids;
    });
  }
};

TEST_F(ProjectStore, StoreKeepsTheDocumentAndReplacesTheSources) {
  struct Case {
    const char* name;
    const char* title;
    const char* document;
    std::vector<std::string> recordings;
    std::vector<std::string> stored_sources;
  };
  // The cases run in order against the same project, so the second and third each start from what
  // the one before left behind. The document is opaque text here: "not json at all" must come back
  // unchanged.
  const Case cases[] = {
      {"a recording listed twice is kept once; unknown ids are kept",
       "First",
       R"({"clips":[]})",
       {"a", "b", "a", "no-such-recording"},
       {"a", "b", "no-such-recording"}},
      {"a second store replaces the list", "Second", "not json at all", {"c"}, {"c"}},
      {"an empty list removes every source", "Third", "{}", {}, {}},
  };
  constexpr const char* kEarlier = "2000-01-01T00:00:00.000Z";
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stored = store_project(db(), "p1", c.title, c.document, c.recordings);
    ASSERT_TRUE(stored.has_value()) << stored.error().display();
    EXPECT_EQ(stored->title, c.title);
    EXPECT_EQ(stored->document_json, c.document);
    // A new project gets one time for both columns. Later stores meet the back-dated row, so they
    // must keep kEarlier as created_at and replace it in updated_at.
    if (first) {
      EXPECT_EQ(stored->updated_at, stored->created_at);
    } else {
      EXPECT_EQ(stored->created_at, kEarlier);
      EXPECT_NE(stored->updated_at, kEarlier);
    }
    EXPECT_EQ(sources("p1"), c.stored_sources);
    auto loaded = load_project(db(), "p1");
    ASSERT_TRUE(loaded && *loaded);
    // The first dereference opens the result, the second the optional row inside it.
    EXPECT_EQ(**loaded, (ProjectRow{"p1", c.title, c.document, stored->created_at, stored->updated_at}));
    // Back-date the row so that the next store shows which time it keeps and which it renews.
    exec(fmt::format("UPDATE projects SET created_at = '{0}', updated_at = '{0}'", kEarlier));
    first = false;
  }
}

TEST_F(ProjectStore, UnknownProjectLoadsNone) {
  auto loaded = load_project(db(), "missing");
  // An unknown id is a successful load with no row, not an error.
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->has_value());
}

TEST_F(ProjectStore, ColumnOfAnotherTypeFailsItsProjectButNotTheList) {
  // The third value is a blob literal, which SQLite keeps as a blob even in a column with text
  // affinity.
  exec("INSERT INTO projects VALUES ('p2', 'T', x'2a', 't', 't')");
  auto loaded = load_project(db(), "p2");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().code, AppErrorCode::Database);
  // The list keeps the row, its unreadable column empty, so the project shows as damaged.
  auto all = load_all_projects(db());
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (std::vector<ProjectRow>{{"p2", "T", "", "t", "t"}}));
}

TEST_F(ProjectStore, AllProjectsMostRecentlyUpdatedFirst) {
  auto none = load_all_projects(db());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  // The creation times would give mid, old, new and the insertion order old, new, mid, so only
  // sorting by updated_at, newest first, yields the expected list.
  exec(
      "INSERT INTO projects VALUES ('old', 'Old', '{}', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'),"
      "('new', 'New', '[]', '2025-01-01T00:00:00.000Z', '2026-03-01T00:00:00.000Z'),"
      "('mid', 'Mid', 'x', '2026-02-01T00:00:00.000Z', '2026-02-01T00:00:00.000Z')");
  auto all = load_all_projects(db());
  ASSERT_TRUE(all.has_value()) << all.error().display();
  EXPECT_EQ(*all, (std::vector<ProjectRow>{
                      {"new", "New", "[]", "2025-01-01T00:00:00.000Z", "2026-03-01T00:00:00.000Z"},
                      {"mid", "Mid", "x", "2026-02-01T00:00:00.000Z", "2026-02-01T00:00:00.000Z"},
                      {"old", "Old", "{}", "2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.000Z"},
                  }));
}

// A failed store leaves the earlier project and its list as they were.
TEST_F(ProjectStore, FailedStoreIsRolledBack) {
  ASSERT_TRUE(store_project(db(), "p1", "Kept", "{}", {"a"}));
  // Only 'z' is refused, so "b" on its own would be accepted. ABORT undoes just the failing
  // statement and leaves an open transaction open; the earlier changes go only if the store rolls
  // back.
  exec(
      "CREATE TRIGGER refuse_z BEFORE INSERT ON project_sources WHEN NEW.recording_id = 'z' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto stored = store_project(db(), "p1", "Lost", "[]", {"b", "z"});

  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().code, AppErrorCode::Database);
  auto loaded = load_project(db(), "p1");
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->title, "Kept");
  EXPECT_EQ(sources("p1"), std::vector<std::string>{"a"});
}

// Tasks on several threads share the one connection; its mutex keeps every transaction whole.
TEST_F(ProjectStore, StoresFromManyThreadsAreSerialised) {
  constexpr int kThreads = 8;
  constexpr int kStores = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop goes on changing it. The captures by reference
    // stay valid because the threads are joined before those variables go out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kStores; ++i) {
        // Each thread writes its own project, so the load right after a store must show that
        // thread's latest title, whatever the other threads do.
        const std::string id = fmt::format("p{}", t);
        auto stored = store_project(db(), id, fmt::format("take {}", i), "{}", {fmt::format("r{}", i), "shared"});
        auto loaded = load_project(db(), id);
        if (!stored || !loaded || !*loaded || (*loaded)->title != fmt::format("take {}", i)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    // Each store replaces the list, so only the last one's sources remain: with 25 stores, "r24"
    // and "shared".
    EXPECT_EQ(sources(fmt::format("p{}", t)), (std::vector<std::string>{fmt::format("r{}", kStores - 1), "shared"}));
  }
}

}  // namespace
}  // namespace kovane::database
