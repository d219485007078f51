#include "export/background_probe.h"

#include <algorithm>
#include <variant>

#include "core/base64.h"
#include "filesystem/chosen_media.h"
#include "logging/log.h"
#include "media/page_picture.h"
#include "platform/native/media.h"

namespace kovane::media {
namespace {

// Larger than the preview stage is drawn on any screen, and a fraction of the whole picture's bytes.
constexpr int kPreviewSide = 2048;
// A smaller size asked for (a project's card keeps its picture while its screen is open) is still a picture.
constexpr int kSmallestSide = 16;

AppError unreadable(const AppError& cause) {
  log::warn("kovane_capture_lib::export", "the background image can't be read: {}", cause.message);
  return AppError::make(AppErrorCode::InvalidRequest, "The background image couldn't be read. Choose it again.");
}

AppResult<std::string> chosen_background(const Core& core, std::string_view path) {
  return filesystem::check_chosen_media(core.paths.media_dir, path, "The background image");
}

}  // namespace

runtime::Task<AppStatus> probe_background(CoreRef core, const std::optional<video::FrameStyle>& frame) {
  const auto* image = frame ? std::get_if<video::ImageBackground>(&frame->background) : nullptr;
  if (image == nullptr) co_return AppStatus{};
  auto chosen = chosen_background(*core, image->path);
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  auto read = co_await native::check_picture(core->native, std::move(*chosen));
  if (!read) co_return std::unexpected(unreadable(read.error()));
  co_return AppStatus{};
}

runtime::Task<AppResult<std::string>> preview_background(CoreRef core, std::string path, std::optional<int> max_side) {
  auto chosen = chosen_background(*core, path);
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  const int side = std::clamp(max_side.value_or(kPreviewSide), kSmallestSide, kPreviewSide);
  auto png = co_await picture_as_png(core, std::move(*chosen), side);
  if (!png) co_return std::unexpected(unreadable(png.error()));
  co_return "data:image/png;base64," + base64_encode(*png);
}

}  // namespace kovane::media
