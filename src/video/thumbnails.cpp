/*
 * Has the native layer draw small pictures of videos and images, and repairs the library when such
 * pictures are gone from disk. The two drawing coroutines only hand back the path of the file
 * made, or nothing on failure; writing that path to the database is left to their caller. The
 * repair run does both for recordings and then for screenshots, one item at a time, and announces
 * the change once at its end.
 */
#include "video/thumbnails.h"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "database/connection.h"
#include "database/recording_query.h"
#include "database/screenshots.h"
#include "logging/log.h"
#include "platform/native/invoker.h"

namespace kovane::video {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::video";
constexpr int kMaxWidth = 640;

// Width and height are checked but not returned; a result without them counts as malformed. Each
// must be an integer from 0 to 4294967295, so -1 and 640.0 are both refused, with the same "is
// missing" text as an absent key.
std::expected<std::string, std::string> read_thumbnail_result(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("the result is not an object");
  auto path = value.find("output_path");
  if (path == value.end() || !path->is_string()) return std::unexpected("output_path is missing");
  for (const char* key : {"width", "height"}) {
    auto size = value.find(key);
    if (size == value.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0 ||
        size->get<std::int64_t>() > UINT32_MAX) {
      return std::unexpected(std::string(key) + " is missing");
    }
  }
  return path->get<std::string>();
}

// The path follows from the id alone, for videos and images alike, so making a thumbnail again
// names the same file.
std::string thumbnail_path(const Core& core, const std::string& id) {
  return (core.paths.thumbnails_dir / (id + ".jpg")).string();
}

// The `error_code` overload does not throw: a missing file or one that cannot be queried simply
// counts as false.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// SQL cannot bind a table name as a parameter, hence the concatenation; the path and id are bound.
bool store_thumbnail(database::Db& db, std::string_view table, const std::string& id, const std::string& path) {
  // `table` is one of two constants of this file.
  const std::string sql = "UPDATE " + std::string(table) + " SET thumbnail_path = ?1 WHERE id = ?2";
  auto updated = db.with([&](database::Connection& conn) { return conn.execute(sql, path, id); });
  return updated.has_value();
}

}  // namespace

double thumbnail_time(double duration_seconds) {
  // Without this check NaN would pass through: both comparisons below are false for it.
  if (std::isnan(duration_seconds)) return 0;
  // The two branches meet at 2 s: 10 gives 1, 2 gives 1 and 1.5 gives 0.75. A negative length such
  // as -3 gives -1.5, which the next line raises to 0.
  double time = duration_seconds > 2.0 ? 1.0 : duration_seconds / 2.0;
  return time < 0 ? 0 : time;
}

// The strings are taken by value so that the coroutine owns them while it is suspended.
runtime::Task<std::optional<std::string>> generate_thumbnail(CoreRef core, std::string video_path, std::string id,
                                                             double duration_seconds) {
  nlohmann::json params{{"path", video_path},
                        {"output_path", thumbnail_path(*core, id)},
                        {"max_width", kMaxWidth},
                        {"time_seconds", thumbnail_time(duration_seconds)}};
  auto result = co_await native::native_call_as<std::string>(core->native, "generate_thumbnail", std::move(params),
                                                             &read_thumbnail_result);
  if (!result) {
    log::warn(kTarget, "thumbnail generation failed: {}", wire_name(result.error().code));
    co_return std::nullopt;
  }
  co_return std::move(*result);
}

runtime::Task<std::optional<std::string>> image_thumbnail(CoreRef core, std::string image_path, std::string id) {
  nlohmann::json params{{"path", image_path}, {"output_path", thumbnail_path(*core, id)}, {"max_width", kMaxWidth}};
  auto result = co_await native::native_call_as<std::string>(core->native, "image_thumbnail", std::move(params),
                                                             &read_thumbnail_result);
  if (!result) {
    log::warn(kTarget, "image thumbnail failed: {}", wire_name(result.error().code));
    co_return std::nullopt;
  }
  co_return std::move(*result);
}

runtime::Task<void> regenerate_missing_thumbnails(CoreRef core) {
  int count = 0;

  auto recordings = database::query_recordings(*core->db, database::RecordingQuery{}, std::chrono::system_clock::now());
  // A failed query counts as an empty list, so the screenshots still get their turn. The
  // conditional yields a copy that lives as long as the loop, across its suspensions.
  for (const auto& recording : recordings ? *recordings : std::vector<database::Recording>{}) {
    if (recording.thumbnail_path && is_regular_file(*recording.thumbnail_path)) continue;
    if (!is_regular_file(recording.file_path)) continue;
    auto made = co_await generate_thumbnail(core, recording.file_path, recording.id, recording.duration);
    // Counts only thumbnails whose path was also stored.
    if (made && store_thumbnail(*core->db, "recordings", recording.id, *made)) ++count;
  }

  auto screenshots = database::query_screenshots(*core->db, std::nullopt);
  for (const auto& shot : screenshots ? *screenshots : std::vector<database::Screenshot>{}) {
    if (shot.thumbnail_path && is_regular_file(*shot.thumbnail_path)) continue;
    if (!is_regular_file(shot.file_path)) continue;
    auto made = co_await image_thumbnail(core, shot.file_path, shot.id);
    if (made && store_thumbnail(*core->db, "screenshots", shot.id, *made)) ++count;
  }

  // One count covers both lists, so three remade screenshots and no recordings still send both
  // events.
  if (count > 0) {
    log::info(kTarget, "regenerated {} missing thumbnail(s)", count);
    emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
    emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "screenshots"}});
  }
}

}  // namespace kovane::video
