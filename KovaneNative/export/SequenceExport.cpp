/*
 * Both entry points build a SequenceComposition first and hand it to a writer only once the build
 * has succeeded; a failed build returns its own error. The job goes through the shared movie
 * writer, while a single frame goes to the PNG writer, so both are drawn by the same composition
 * code.
 */
#include "export/SequenceExport.h"

#include <cmath>

#include "export/ExportWriting.h"
#include "export/FrameExport.h"
#include "export/SequenceComposition.h"

namespace kovane::native {

NativeStatus runSequenceJob(ExportJob& job, const ExportSequenceParams& params) {
  // The flags stand for video, sound and music, in that order: an audio-only export composes no
  // pictures, and a gif leaves the music out.
  SequenceComposition::Request request{params.clips, params.frame,
                                       params.music, params.preset != ExportPreset::audioOnly,
                                       true,         params.preset != ExportPreset::gif};
  auto built = SequenceComposition::build(request);
  if (!built) return std::unexpected(built.error());
  // A project's sound is always folded through the soft limiter, a single clip's too.
  const WriteRequest writing{.preset = params.preset,
                             .container = params.container,
                             .target = params.target,
                             .gifFps = params.gifFps,
                             .gifMaxWidth = params.gifMaxWidth,
                             .foldAudio = true};
  auto written = write(job, **built, writing);
  // Taken after the writing: the renderers add to them while they draw.
  job.keepWarnings((*built)->warnings());
  return written;
}

NativeStatus writeSequenceFrame(const ExportSequenceFrameParams& params, const std::filesystem::path& output) {
  auto built = SequenceComposition::build({params.clips, params.frame, std::nullopt, true, false, false});
  if (!built) return std::unexpected(built.error());
  const auto& ranges = (*built)->clipRanges();
  const double at = params.atSeconds;
  // The last clip's start plus its length is the project's end, which is itself excluded: with a
  // last clip at 4 s lasting 3 s, 6.9 is accepted and 7 is refused.
  if (!std::isfinite(at) || at < 0 || ranges.empty() || !(at < ranges.back().first + ranges.back().second)) {
    return std::unexpected(
        NativeError(ErrorCode::invalidRequest, "Move the playhead inside the project to export a frame"));
  }
  return writeFramePng(**built, at, output,
                       {.notCreated = NativeError(ErrorCode::ioError, "Could not create image file"),
                        .notWritten = NativeError(ErrorCode::exportFailed, "Failed to write image file")});
}

}  // namespace kovane::native
