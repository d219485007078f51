/*
 * Runs a single recording's export. The input is probed, checked for the tracks the preset needs
 * and its trims resolved; then the job takes one of two paths. Passthrough without a target copies
 * the streams, either whole or as kept parts, and everything else is composed with its edits and
 * passed to the shared writer. Each step returns its error at once, so a later one can rely on
 * what came before.
 */
#include "export/VideoExport.h"

#include "export/ExportWriting.h"
#include "export/MovieExport.h"
#include "export/OutputSettings.h"
#include "export/TrimRange.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/RangeCopy.h"
#include "platform/ffmpeg/RegularMovie.h"
#include "render/EditedComposition.h"
#include "render/TimeMap.h"

namespace kovane::native {
namespace {

NativeError notCompatible(ExportPreset preset, ContainerFormat container) {
  return NativeError(ErrorCode::exportFailed, "The " + std::string(wireName(preset)) +
                                                  " preset is not compatible with this input and the " +
                                                  std::string(mimeType(outputType(preset, container))) + " file type");
}

// The edits a copy can carry out: nothing but cuts.
bool onlyCuts(const VideoEditsParams& edits) {
  // The cuts are removed from a copy, and whatever remains must change nothing; a single other
  // edit therefore rules the copy out.
  VideoEditsParams rest = edits;
  rest.cuts.clear();
  return rest.isNoOp();
}

// The passthrough preset: the recording's own pictures and sound, cut to the kept parts.
NativeStatus copyRecording(ExportJob& job, const ExportVideoParams& params, const std::filesystem::path& input,
                           const std::optional<SourceRange>& range, double duration, const VideoEditsParams& edits,
                           bool mute) {
  // Tested before the job is touched, so a refused request has reported no progress and claimed no
  // delivery.
  if (!onlyCuts(edits) || !ffmpeg::containerTakesStreams(input, params.container)) {
    return std::unexpected(notCompatible(params.preset, params.container));
  }
  ProgressReporter progress(job);
  auto report = [&](double p) { progress.report(p); };
  auto cancelled = [&] { return job.cancelled(); };
  // A trim that happens to span the full length still yields a range, so it takes the path by
  // parts below; only a request with no trims, cuts or mute is copied whole.
  if (!range && edits.cuts.empty() && !mute) {
    // The whole recording: a capture cut short by a crash keeps what can be read of it. The copy
    // has a working file of its own and delivers the output itself.
    job.deliveredByWriter();
    return ffmpeg::copyAsRegularMovie(input, job.outputURL(),
                                      ffmpeg::RegularMovieCopy{.container = params.container,
                                                               .failureCode = ErrorCode::exportFailed,
                                                               .keepReadablePart = true,
                                                               .requireVideo = true,
                                                               .progress = report,
                                                               .cancelled = cancelled});
  }
  const double start = range ? range->start : 0;
  const double end = range ? range->end : duration;
  ffmpeg::RangeCopy copy{.container = params.container, .sound = !mute, .progress = report, .cancelled = cancelled};
  // Cuts are taken out of the trimmed span, not the whole recording: a trim of 2 to 10 s with a
  // cut from 4 to 5 s leaves 2 to 4 and 5 to 10.
  for (const auto& kept : render::keptRanges(edits.cuts, start, end)) copy.parts.push_back({kept.start, kept.end});
  if (copy.parts.empty()) {
    return std::unexpected(NativeError(ErrorCode::exportFailed, "Nothing is left to export after the cuts"));
  }
  // Unlike the whole copy, this one writes to the job's working file and leaves the delivery to
  // the job.
  return ffmpeg::copyParts(input, job.workingPath(), copy);
}

}  // namespace

NativeStatus runExportJob(ExportJob& job, const ExportVideoParams& params, const std::filesystem::path& input) {
  auto info = ffmpeg::probeMediaInfo(input);
  if (!info) {
    return std::unexpected(NativeError(ErrorCode::ioError, "The input could not be read: " + info.error().message));
  }
  const VideoEditsParams& edits = params.edits ? *params.edits : VideoEditsParams::empty();
  const bool mute = params.mute.value_or(false);
  // An audio-only export can do without a sound track if the edits bring music; the other presets
  // need a video track.
  if (params.preset == ExportPreset::audioOnly) {
    if (info->audio.empty() && !edits.music) {
      return std::unexpected(NativeError(ErrorCode::exportFailed, "The input has no audio track"));
    }
  } else if (info->video.empty()) {
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The input has no video track"));
  }
  // The result has two layers: an error when the trims leave nothing, and inside a success an
  // empty optional that means the whole recording.
  auto range = trimRange(params.trimStartSeconds, params.trimEndSeconds, info->duration);
  if (!range) return std::unexpected(range.error());

  // A target rules out a plain copy, so passthrough with one is composed and written like the
  // other presets.
  if (params.preset == ExportPreset::passthrough && !params.target) {
    return copyRecording(job, params, input, *range, info->duration, edits, mute);
  }

  render::ComposeRequest request;
  request.recordingPath = input.string();
  request.recordingInfo = *info;
  // Without a range the trims stay unset in the request.
  if (*range) {
    request.trimStart = (*range)->start;
    request.trimEnd = (*range)->end;
  }
  request.edits = edits;
  request.includeVideo = params.preset != ExportPreset::audioOnly;
  // Muting switches off the recording's sound but not the music, which has a flag of its own and
  // is dropped only for a gif.
  request.includeAudio = !mute;
  request.includeMusic = params.preset != ExportPreset::gif;
  request.cursorTrackPath = params.cursorTrackPath;
  request.cameraTrack = params.cameraTrack;
  auto composed = render::EditedComposition::compose(request);
  if (!composed) return std::unexpected(composed.error());
  // The sound is folded only when the edits have music to lay over it.
  const WriteRequest writing{.preset = params.preset,
                             .container = params.container,
                             .target = params.target,
                             .gifFps = params.gifFps,
                             .gifMaxWidth = params.gifMaxWidth,
                             .foldAudio = edits.music.has_value()};
  auto written = write(job, **composed, writing);
  // Taken after the writing: the renderers add to them while they draw.
  job.keepWarnings((*composed)->warnings());
  return written;
}

}  // namespace kovane::native
