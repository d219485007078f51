/*
 * Answers each probe and thumbnail request with notBuilt(kMediaTools); the path is not looked at,
 * so a missing file gets the same reply as a good one.
 */
#include "MediaService.h"

// Media probes and thumbnails of videos and images.

#include "NotBuilt.h"

namespace kovane::native {

NativeResult<ProbeMediaResult> MediaService::probeMedia(const PathParams&) {
  return notBuilt(kMediaTools);
}
NativeResult<FileThumbnailResult> MediaService::generateThumbnail(const GenerateThumbnailParams&) {
  return notBuilt(kMediaTools);
}
NativeResult<ImageSizeResult> MediaService::probeImage(const PathParams&) {
  return notBuilt(kMediaTools);
}
NativeResult<FileThumbnailResult> MediaService::imageThumbnail(const ImageThumbnailParams&) {
  return notBuilt(kMediaTools);
}
}  // namespace kovane::native
