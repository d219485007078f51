/*
 * Checks the choice of thumbnail time and the repair that makes missing thumbnails again. The
 * repair tests run on a real folder and library database, with a fake invoker that records native
 * calls and a host that records events. Each test adds rows and media files, runs the repair to
 * its end, then looks at the calls, the stored paths and the events sent.
 */
#include "video/thumbnails.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/library_database.h"
#include "host/support/recording_host.h"
#include "platform/native/invoker.h"

namespace kovane {
namespace {

namespace fs = std::filesystem;

TEST(ThumbnailTime, FollowsTheDuration) {
  struct Case {
    double duration;
    double time;
  };
  // The expected times are half the duration, capped at one second: 1.5 gives 0.75, while 2.0 and
  // 10.0 both give 1.0. Negative and NaN durations must give 0.
  const Case cases[] = {{10.0, 1.0}, {2.5, 1.0}, {2.0, 1.0}, {1.5, 0.75}, {0.0, 0.0}, {-3.0, 0.0}, {NAN, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_DOUBLE_EQ(video::thumbnail_time(c.duration), c.time);
  }
}

// Answers the two thumbnail methods by writing the file, or fails every call when asked to.
class ThumbnailInvoker : public native::NativeInvoker {
 public:
  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    std::lock_guard lock(mutex);
    // The call is recorded before the failure check, so failed attempts are counted too. The
    // members are mutable because invoke is const.
    calls.push_back({std::string(method), params});
    if (fail) return std::unexpected(AppError::internal("no frame"));
    // Writes a real file at the requested path, as a successful native call would. The temporary
    // stream closes at the end of the statement, so the content is on disk before the result is
    // returned.
    std::ofstream(params.at("output_path").get<std::string>()) << "jpeg";
    return nlohmann::json{{"output_path", params.at("output_path")}, {"width", 640}, {"height", 360}};
  }
  mutable std::mutex mutex;
  mutable std::vector<std::pair<std::string, nlohmann::json>> calls;
  bool fail = false;
};

// Gives each test its own folder, database and core. The invoker and host are shared with the
// core, so a test can set them up beforehand and read what they recorded afterwards.
class ThumbnailRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    // Anything left under the same name is removed first.
    root = fs::temp_directory_path() / ("kovane-thumbs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "thumbnails");
    core = std::make_shared<Core>();
    core->paths = LibraryPaths::under(root, root);
    auto db = database::open_library(root / "library.sqlite3");
    ASSERT_TRUE(db);
    core->db = *db;
    core->native = invoker;
    core->host = host;
  }
  void TearDown() override { fs::remove_all(root); }

  // Creates the source file itself, since a row whose file does not exist is passed over by the
  // repair.
  std::string media_file(const std::string& name) {
    auto path = (root / name).string();
    std::ofstream(path) << "media";
    return path;
  }

  // An empty thumb is stored as NULL. The duration is fixed at 12.0, which leads to the time of
  // 1.0 second expected in the repair test.
  void add_recording(const std::string& id, const std::string& file, std::optional<std::string> thumb,
                     const std::string& status = "completed") {
    auto added = core->db->with([&](database::Connection& conn) {
      return conn.execute(
          "INSERT INTO recordings (id, file_path, title, duration, created_at, updated_at, status, thumbnail_path) "
          "VALUES (?1, ?2, 'T', 12.0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', ?3, ?4)",
          id, file, status, thumb);
    });
    ASSERT_TRUE(added) << added.error().message;
  }

  void add_screenshot(const std::string& id, const std::string& file, std::optional<std::string> thumb) {
    auto added = core->db->with([&](database::Connection& conn) {
      return conn.execute(
          "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, "
          "created_at) VALUES (?1, ?2, 'S', 10, 10, 5, 'png', ?3, '2026-01-01T00:00:00.000Z')",
          id, file, thumb);
    });
    ASSERT_TRUE(added) << added.error().message;
  }

  std::optional<std::string> stored_thumbnail(std::string_view table, const std::string& id) {
    // SQL cannot bind a table name as a parameter, so it is joined into the text; only the id is
    // bound.
    const std::string sql = "SELECT thumbnail_path FROM " + std::string(table) + " WHERE id = ?1";
    return core->db->with([&](database::Connection& conn) {
      auto stmt = conn.prepare(sql);
      (void)stmt->bind(1, id);
      (void)stmt->step();
      return stmt->column_optional_text(0);
    });
  }

  fs::path root;
  CoreRef core;
  std::shared_ptr<ThumbnailInvoker> invoker = std::make_shared<ThumbnailInvoker>();
  std::shared_ptr<testing::RecordingHost> host = std::make_shared<testing::RecordingHost>();
};

// Five rows, of which two need work. "has" already has its thumbnail on disk, "gone-file" has no
// source file, and "deleted" is ruled out by its status although its file exists.
TEST_F(ThumbnailRepair, RemakesOnlyMissingThumbnailsOfExistingFiles) {
  auto present = (root / "thumbnails" / "has.jpg").string();
  std::ofstream(present) << "jpeg";
  add_recording("missing-thumb", media_file("a.mp4"), std::nullopt);
  add_recording("has", media_file("b.mp4"), present);
  add_recording("gone-file", (root / "nowhere.mp4").string(), std::nullopt);
  add_recording("deleted", media_file("c.mp4"), std::nullopt, "deleted");
  add_screenshot("shot", media_file("s.png"), (root / "thumbnails").string());  // a folder is not a thumbnail

  // Blocks until the repair is done, so the recorded calls can be read below without taking the
  // invoker's mutex.
  runtime::block_on(video::regenerate_missing_thumbnails(core));

  // Also guards the indexing below. Recordings are handled before screenshots, so the video call
  // comes first.
  ASSERT_EQ(invoker->calls.size(), 2u);
  EXPECT_EQ(invoker->calls[0].first, "generate_thumbnail");
  EXPECT_EQ(invoker->calls[0].second["max_width"], 640);
  EXPECT_EQ(invoker->calls[0].second["time_seconds"], 1.0);
  EXPECT_EQ(invoker->calls[1].first, "image_thumbnail");
  // A still image has no position to seek to, so its call carries no time.
  EXPECT_FALSE(invoker->calls[1].second.contains("time_seconds"));
  // The new file is named after the row's id, not after the media file a.mp4.
  EXPECT_EQ(stored_thumbnail("recordings", "missing-thumb"), (root / "thumbnails" / "missing-thumb.jpg").string());
  EXPECT_EQ(stored_thumbnail("recordings", "has"), present);
  EXPECT_EQ(stored_thumbnail("recordings", "gone-file"), std::nullopt);
  EXPECT_EQ(stored_thumbnail("screenshots", "shot"), (root / "thumbnails" / "shot.jpg").string());

  auto changed = host->events_named("library://changed");
  // One event per changed kind, in the same order as the calls.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].payload, (nlohmann::json{{"kind", "recordings"}}));
  EXPECT_EQ(changed[1].payload, (nlohmann::json{{"kind", "screenshots"}}));
}

TEST_F(ThumbnailRepair, FailedNativeCallsLeaveRowsAndSendNothing) {
  invoker->fail = true;
  add_recording("r", media_file("a.mp4"), std::nullopt);
  runtime::block_on(video::regenerate_missing_thumbnails(core));
  // Exactly one recorded call shows that the repair did try this row and did not retry after the
  // failure.
  EXPECT_EQ(invoker->calls.size(), 1u);
  EXPECT_EQ(stored_thumbnail("recordings", "r"), std::nullopt);
  // With no row changed there is nothing to announce, so the event must not be sent.
  EXPECT_TRUE(host->events_named("library://changed").empty());
}

}  // namespace
}  // namespace kovane
