#include "export/background_probe.h"

#include <variant>

#include "filesystem/chosen_media.h"
#include "logging/log.h"
#include "platform/native/media.h"

namespace kovane::media {

runtime::Task<AppStatus> probe_background(CoreRef core, const std::optional<video::FrameStyle>& frame) {
  const auto* image = frame ? std::get_if<video::ImageBackground>(&frame->background) : nullptr;
  if (image == nullptr) co_return AppStatus{};
  auto chosen = filesystem::check_chosen_media(core->paths.media_dir, image->path, "The background image");
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  auto read = co_await native::check_picture(core->native, std::move(*chosen));
  if (!read) {
    log::warn("kovane_capture_lib::export", "the background image can't be read: {}", read.error().message);
    co_return std::unexpected(
        AppError::make(AppErrorCode::InvalidRequest, "The background image couldn't be read. Choose it again."));
  }
  co_return AppStatus{};
}

}  // namespace kovane::media
