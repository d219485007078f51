/*
 * Turns an image already on disk into a library row, and resolves or removes the files behind such
 * rows. `store` awaits a thumbnail, inserts the row and only then does the side work: clipboard,
 * media access, change event, notification. A failed insert ends it with an error, while a failed
 * clipboard copy is just logged.
 */
#include "screenshots/store.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/uuid.h"
#include "filesystem/within_dir.h"
#include "logging/log.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"
#include "screenshots/hand_out_checks.h"
#include "settings/settings_store.h"
#include "video/thumbnails.h"

namespace kovane::screenshots {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::screenshots";

// Outside the coroutine: GCC 12 cannot keep a format string literal in a coroutine frame.
void log_copy_failure(const AppError& error) {
  log::warn(kTarget, "copy to clipboard failed: {}", error.message);
}

}  // namespace

std::string_view format_text(settings::ImageFormat format) {
  return settings::enum_name(format);
}

std::string_view format_extension(settings::ImageFormat format) {
  switch (format) {
    case settings::ImageFormat::Png: return "png";
    case settings::ImageFormat::Jpeg: return "jpg";
    case settings::ImageFormat::Heic: return "heic";
  }
  return "png";
}

runtime::Task<AppResult<database::Screenshot>> store(CoreRef core, std::string path, std::string title,
                                                     std::uint32_t width, std::uint32_t height, std::uint64_t file_size,
                                                     settings::ImageFormat format) {
  const settings::Settings snapshot = settings::settings_snapshot(*core);
  const std::string folder = snapshot.storage.screenshots_dir;
  // Made before the row exists, because the thumbnail and the row share this id.
  const std::string id = new_uuid_v4();
  auto thumbnail = co_await video::image_thumbnail(core, path, id);

  auto inserted = database::insert_screenshot(
      *core->db, {id, path, title, width, height, file_size, std::string(format_text(format)), thumbnail});
  if (!inserted) co_return std::unexpected(std::move(inserted.error()));

  if (snapshot.screenshots.copy_to_clipboard) {
    auto copied = co_await native::native_call(core->native, "copy_image_to_clipboard", native::path_params(path));
    if (!copied) log_copy_failure(copied.error());
  }
  core->host->allow_media_path(folder);
  // Sent after the insert, so a listener that reloads the list on this event finds the new row.
  emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "screenshots"}});

  // Read afresh because the settings may have changed during the awaits above; the notification
  // follows the choice in force now.
  const settings::Settings later = settings::settings_snapshot(*core);
  if (later.notifications.enabled && later.notifications.screenshot_saved) {
    core->host->notify("Screenshot saved.", inserted->title);
  }
  co_return std::move(*inserted);
}

AppResult<std::string> screenshot_file(const Core& core, std::string_view id) {
  auto shot = database::screenshot_by_id(*core.db, id);
  if (!shot) return std::unexpected(std::move(shot.error()));
  // The path comes from the database, so its folder is checked as well; a file outside the library
  // gives the same NotFound as a missing one.
  if (!is_library_image_file(core, shot->file_path)) return std::unexpected(AppError::not_found("The screenshot file"));
  return std::move(shot->file_path);
}

void discard_library_thumbnail(const Core& core, const std::optional<std::string>& path) {
  if (!path || !filesystem::is_within_dir(*path, core.paths.thumbnails_dir)) return;
  // With an error_code, a file that is already gone or can't be removed raises no exception.
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}

}  // namespace kovane::screenshots
