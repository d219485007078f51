/*
 * Vets background music before use: a path is resolved to its real location and accepted only as a
 * regular file directly in the media folder, then the probed length is held against the start
 * offset. probe_music runs the path check first and probes the resolved path, not the one given.
 * The first failure ends the check.
 */
#include "media/music.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/native/media.h"

namespace kovane::media {
namespace {

namespace fs = std::filesystem;

// Whole seconds as the message shows them: rounded half to even, no decimal point.
long long whole_seconds(double seconds) {
  return static_cast<long long>(std::nearbyint(seconds));
}

}  // namespace

AppResult<fs::path> check_chosen_media(const Core& core, const fs::path& path, std::string_view subject) {
  const auto missing = [&] {
    return std::unexpected(
        AppError::make(AppErrorCode::NotFound, fmt::format("{} file is missing. Choose it again.", subject)));
  };
  std::error_code ec;
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) return missing();
  // The folder is resolved as well, since a media folder reached through a link would otherwise
  // never equal the file's resolved parent.
  const fs::path folder = fs::canonical(core.paths.media_dir, ec);
  if (ec) return missing();
  if (!resolved.has_parent_path() || resolved.parent_path() != folder) {
    return std::unexpected(
        AppError::make(AppErrorCode::InvalidPath, fmt::format("{} must be chosen in kovane capture.", subject)));
  }
  // A directory lying in the media folder passes the parent test and is stopped here.
  if (!fs::is_regular_file(resolved, ec)) return missing();
  return resolved;
}

runtime::Task<AppStatus> probe_music(CoreRef core, video::MusicTrack music) {
  auto resolved = check_chosen_media(*core, music.path, "The background music");
  if (!resolved) co_return std::unexpected(resolved.error());
  auto info = co_await native::probe_media(core->native, resolved->string());
  if (!info)
    co_return std::unexpected(AppError::invalid_request("The background music couldn't be read. Choose it again."));
  // The start must leave more than 0.01 s to play: in a 10 s track 9.98 passes and 9.995 is
  // refused.
  if (music.offset >= info->duration_seconds - 0.01) {
    co_return std::unexpected(AppError::invalid_request(
        fmt::format("The music is only {} seconds long, so it can't start at {} seconds. Choose an earlier start.",
                    whole_seconds(info->duration_seconds), whole_seconds(music.offset))));
  }
  co_return AppStatus{};
}

}  // namespace kovane::media
