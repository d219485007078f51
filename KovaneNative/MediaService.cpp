/*
 * Answers media, export and file requests with a notBuilt error for the matching feature:
 * kMediaTools for probes, thumbnails and sound, kExporting for exports, kFileActions for desktop
 * and clipboard actions. No parameter is read, so a bad path and a good one get the same reply,
 * and nothing on disk is touched.
 */
#include "MediaService.h"

#include "NotBuilt.h"

namespace kovane::native {

MediaService& MediaService::shared() {
  // Made on first use and never destroyed, so callers may keep the reference for the life of the
  // process.
  static MediaService* service = new MediaService();
  return *service;
}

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
// The job id is not checked or remembered, so there is no job state that cancelExport would have
// to clear.
NativeStatus MediaService::exportVideo(const ExportVideoParams&) {
  return notBuilt(kExporting);
}
NativeStatus MediaService::exportSequence(const ExportSequenceParams&) {
  return notBuilt(kExporting);
}
// No export can run in this build, so there is never a job to cancel.
void MediaService::cancelExport(const CancelExportParams&) {}
NativeStatus MediaService::revealInFinder(const PathParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::moveToTrash(const PathParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyImageData(const CopyImageDataParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyFile(const PathParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyImage(const std::string&, bool) {
  return notBuilt(kFileActions);
}
NativeResult<SaveFileAsResult> MediaService::saveFileAs(const SaveFileAsParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyText(const std::string&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::openWithDefaultApp(const PathParams&) {
  return notBuilt(kFileActions);
}

// From here on the functions are not members of MediaService; callers reach them without its
// shared instance.
NativeResult<AudioLevelsResult> audioLevels(const std::string&, double) {
  return notBuilt(kMediaTools);
}
NativeResult<std::filesystem::path> mergeAudioTracks(const std::string&) {
  return notBuilt(kMediaTools);
}
NativeStatus exportFrame(const ExportFrameParams&) {
  return notBuilt(kExporting);
}
NativeStatus SequenceComposer::exportFrame(const ExportSequenceFrameParams&) {
  return notBuilt(kExporting);
}

}  // namespace kovane::native
