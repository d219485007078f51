/*
 * Checks how free space is graded, how the size of the library is summed and how the result is
 * written as JSON. The fixture inserts rows straight into the core's database, then calls
 * compute_storage_status, which combines those sizes with the volume figures for the recordings
 * folder. The first two tests need no core and call the grading and free-space functions directly.
 */
#include "storage/storage_status.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/test_core.h"
#include "storage/free_space.h"

namespace kovane::storage {
namespace {

using nlohmann::json;
using recorder::StorageLevel;

// Each floor is tried at its exact value and one byte below. The floor itself belongs to the
// better level: 536,870,911 is Critical and 536,870,912 is already Low.
TEST(StorageLevel, FollowsTheFixedFloors) {
  struct Case {
    std::uint64_t available;
    StorageLevel level;
  };
  const Case cases[] = {
      {0, StorageLevel::Critical},        {536'870'911, StorageLevel::Critical}, {536'870'912, StorageLevel::Low},
      {5'368'709'119, StorageLevel::Low}, {5'368'709'120, StorageLevel::Ok},     {UINT64_MAX, StorageLevel::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    EXPECT_EQ(storage_level_for(c.available), c.level);
  }
}

TEST(FreeDiskSpace, RefusesAPathHoldingNul) {
  using namespace std::string_view_literals;
  // The sv literal keeps all 8 bytes. As a C string the path would end at "/tmp/a", and another
  // path would be measured without an error.
  auto space = free_disk_space("/tmp/a\0b"sv);
  ASSERT_FALSE(space);
  EXPECT_EQ(space.error().code, AppErrorCode::InvalidPath);
  EXPECT_EQ(space.error().message, "Invalid path.");
}

class StorageStatusTest : public ::testing::Test {
 protected:
  // Values are pasted into the SQL text unescaped, so ids and statuses must not contain a quote.
  void add_recording(const std::string& id, std::int64_t size, const std::string& status) {
    t.sql("INSERT INTO recordings (id, file_path, title, file_size, created_at, updated_at, status) VALUES ('" + id +
          "', '/r/" + id + "', 't', " + std::to_string(size) + ", 'x', 'x', '" + status + "');");
  }
  void add_screenshot(const std::string& id, std::int64_t size) {
    t.sql("INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at) VALUES ('" +
          id + "', '/s/" + id + "', 't', 1, 1, " + std::to_string(size) + ", 'png', 'x');");
  }
  // A failed computation is reported here and then yields 0, so the caller's comparison can still
  // run.
  std::uint64_t library_bytes() {
    auto status = compute_storage_status(*t.core);
    EXPECT_TRUE(status) << status.error().display();
    return status ? status->library_bytes : 0;
  }

  testing::TestCore t;
};

TEST_F(StorageStatusTest, CountsRecordingsNotDeletedAndEveryScreenshot) {
  EXPECT_EQ(library_bytes(), 0u);
  add_recording("a", 1000, "completed");
  add_recording("b", 200, "recovered");
  // The deleted row is large so that counting it by mistake can't go unnoticed: the sum must stay
  // 1000 + 200 = 1200.
  add_recording("gone", 50'000, "deleted");
  EXPECT_EQ(library_bytes(), 1200u);
  add_screenshot("s", 30);
  EXPECT_EQ(library_bytes(), 1230u);
}

// The two tables are added before the floor at zero applies: -5000 + 30 is -4970, which gives 0.
// Flooring each table first would give 30, and a plain conversion to unsigned would give a huge
// number.
TEST_F(StorageStatusTest, ANegativeSumCountsAsNothing) {
  add_recording("a", -5000, "completed");
  add_screenshot("s", 30);
  EXPECT_EQ(library_bytes(), 0u);
}

TEST_F(StorageStatusTest, AFolderNotMadeYetGetsItsParentsVolume) {
  const auto missing = t.tree / "not-yet" / "Recordings";
  t.edit_settings([&](settings::Settings& s) { s.storage.recordings_dir = missing.string(); });
  auto status = compute_storage_status(*t.core);
  ASSERT_TRUE(status) << status.error().display();
  const auto parent = free_disk_space(t.tree.root().string());
  ASSERT_TRUE(parent);
  EXPECT_EQ(status->recordings.path, missing.string());
  // Total sizes are compared because free space can change between the two calls.
  EXPECT_EQ(status->recordings.total_bytes, parent->total_bytes);
  EXPECT_GT(status->recordings.total_bytes, 0u);
  EXPECT_EQ(status->recordings.level, storage_level_for(status->recordings.available_bytes));
  // Asking for the status must not create the folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(StorageStatusTest, WritesItsKeysInOrder) {
  StorageStatus status;
  status.recordings = {"/home/u/Recordings", 100, 7, StorageLevel::Critical};
  status.library_bytes = 42;
  EXPECT_EQ(serialize_storage_status(status),
            R"({"recordings":{"path":"/home/u/Recordings","total_bytes":100,"available_bytes":7,"level":"critical"},)"
            R"("library_bytes":42})");
}

}  // namespace
}  // namespace kovane::storage
