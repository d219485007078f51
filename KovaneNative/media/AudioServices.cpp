/*
 * Checks the request and the file's path, then leaves the reading or merging to the ffmpeg layer
 * and passes its errors on.
 */
#include "media/MediaService.h"

// Audio levels of a media file and merging a recording's sound tracks into one.

#include "bridge/PathChecks.h"
#include "platform/ffmpeg/AudioMerge.h"
#include "platform/ffmpeg/SoundLevels.h"

namespace kovane::native {

NativeResult<AudioLevelsResult> audioLevels(const std::string& path, double windowSeconds) {
  // Written as a negated range so that a window that is not a number fails too; both bounds are
  // allowed.
  if (!(windowSeconds >= 0.01 && windowSeconds <= 1)) {
    return fail(ErrorCode::invalidRequest, "window_seconds must be between 0.01 and 1");
  }
  auto url = requireExistingFile(path);
  if (!url) return std::unexpected(url.error());
  auto levels = ffmpeg::readAudioLevels(*url, windowSeconds);
  if (!levels) return std::unexpected(levels.error());
  return AudioLevelsResult{levels->windowSeconds, std::move(levels->levelsDb)};
}
NativeResult<std::filesystem::path> mergeAudioTracks(const std::string& path) {
  auto file = requireExistingFile(path);
  if (!file) return std::unexpected(file.error());
  // The merge works on the file in place, so the path returned is the one that was checked.
  if (auto merged = ffmpeg::mergeAudioTracksInPlace(*file); !merged) return std::unexpected(merged.error());
  return *file;
}

}  // namespace kovane::native
