/*
 * Puts the path check before the native probe, so that probe_media is asked only about a path
 * check_chosen_media has resolved, and hands back the music with that resolved path in place of
 * the one it came with.
 */
#include "export/music_probe.h"

#include <cmath>

#include <fmt/format.h>

#include "filesystem/chosen_media.h"
#include "platform/native/media.h"

namespace kovane::media {

runtime::Task<AppResult<video::MusicTrack>> probe_music(CoreRef core, video::MusicTrack music) {
  auto resolved = filesystem::check_chosen_media(core->paths.media_dir, music.path, "The background music");
  if (!resolved) co_return std::unexpected(resolved.error());
  music.path = std::move(*resolved);
  auto probed = co_await native::probe_media(core->native, music.path);
  if (!probed) {
    co_return std::unexpected(
        AppError::make(AppErrorCode::InvalidRequest, "The background music couldn't be read. Choose it again."));
  }
  // The file must run more than 0.01 seconds past the offset: for an offset of 10, a file of
  // 10.005 seconds is refused and one of 10.02 passes. Written as a negation so that a NaN
  // duration is refused too.
  if (!(probed->duration_seconds - 0.01 > music.offset)) {
    co_return std::unexpected(AppError::make(
        AppErrorCode::InvalidRequest,
        fmt::format("The music is only {} seconds long, so it can't start at {} seconds. Choose an earlier start.",
                    std::llround(probed->duration_seconds), std::llround(music.offset))));
  }
  co_return music;
}

}  // namespace kovane::media
