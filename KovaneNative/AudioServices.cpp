#include "MediaService.h"

// Audio levels of a media file and merging a recording's sound tracks into one.

#include "NotBuilt.h"

namespace kovane::native {

NativeResult<AudioLevelsResult> audioLevels(const std::string&, double) {
  return notBuilt(kMediaTools);
}
NativeResult<std::filesystem::path> mergeAudioTracks(const std::string&) {
  return notBuilt(kMediaTools);
}

}  // namespace kovane::native
