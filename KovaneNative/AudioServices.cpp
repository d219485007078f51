#include "MediaService.h"

// Audio levels of a media file and merging a recording's sound tracks into one.

#include "NotBuilt.h"
#include "PathChecks.h"
#include "platform/ffmpeg/AudioMerge.h"

namespace kovane::native {

NativeResult<AudioLevelsResult> audioLevels(const std::string&, double) {
  return notBuilt(kMediaTools);
}
NativeResult<std::filesystem::path> mergeAudioTracks(const std::string& path) {
  auto file = requireExistingFile(path);
  if (!file) return std::unexpected(file.error());
  if (auto merged = ffmpeg::mergeAudioTracksInPlace(*file); !merged) return std::unexpected(merged.error());
  return *file;
}

}  // namespace kovane::native
