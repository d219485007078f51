#pragma once

// Media probes and thumbnails, export jobs, single frames, audio levels, and the file, clipboard,
// save-as and Trash services.

#include <filesystem>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"

namespace kovane::native {

class MediaService {
 public:
  static MediaService& shared();

  NativeResult<ProbeMediaResult> probeMedia(const PathParams& params);
  // probeMedia's duration alone, without reading packets where the header tells it.
  NativeResult<MediaDurationResult> probeDuration(const PathParams& params);
  NativeResult<FileThumbnailResult> generateThumbnail(const GenerateThumbnailParams& params);
  NativeResult<ImageSizeResult> probeImage(const PathParams& params);
  NativeResult<FileThumbnailResult> imageThumbnail(const ImageThumbnailParams& params);
  NativeResult<FileThumbnailResult> imageAsPng(const ImageAsPngParams& params);
  // Whether the picture file reads whole the way an export draws it (a frame background, a still).
  NativeStatus checkPicture(const PathParams& params);
  // Registers the job and starts it in the background; its outcome arrives as events.
  NativeStatus exportVideo(const ExportVideoParams& params);
  NativeStatus exportSequence(const ExportSequenceParams& params);
  // A job id with no running job is ignored.
  void cancelExport(const CancelExportParams& params);
  NativeStatus revealInFinder(const PathParams& params);
  NativeStatus moveToTrash(const PathParams& params);
  NativeStatus copyImageData(const CopyImageDataParams& params);
  NativeStatus copyFile(const PathParams& params);
  NativeStatus copyImage(const std::string& path, bool includeFileUrl);
  NativeResult<SaveFileAsResult> saveFileAs(const SaveFileAsParams& params);
  NativeStatus copyText(const std::string& text);
  NativeStatus openWithDefaultApp(const PathParams& params);

 private:
  MediaService() = default;
};

NativeResult<AudioLevelsResult> audioLevels(const std::string& path, double windowSeconds);
// The location of the file holding the merged audio.
NativeResult<std::filesystem::path> mergeAudioTracks(const std::string& path);
// Long work, run off the request thread.
NativeStatus exportFrame(const ExportFrameParams& params);

struct SequenceComposer {
  // Long work, run off the request thread.
  static NativeStatus exportFrame(const ExportSequenceFrameParams& params);
};

}  // namespace kovane::native
