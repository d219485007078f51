/*
 * Renders one frame of a source and publishes it as a PNG. writeRecordingFrame turns a moment of
 * the recording into a moment of the composed output, and writeFramePng then draws that moment,
 * encodes it in memory and only after that makes a file. A failure to read or encode the picture
 * therefore never touches the output's folder.
 */
#include "export/FrameExport.h"

#include <algorithm>

#include "export/TrimRange.h"
#include "platform/ffmpeg/FrameScaling.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/files/WorkingFile.h"
#include "render/EditedComposition.h"
#include "render/Ticks.h"

namespace kovane::native {

NativeStatus writeFramePng(const render::ExportSource& source, double t, const std::filesystem::path& output,
                           const FrameFileErrors& errors) {
  // A moment at or past the end shows the last frame.
  const double last = render::ticksToSeconds(std::max<std::int64_t>(source.durationTicks() - 1, 0));
  // The list of times holds a single moment, so the source renders one frame and one worker is
  // enough. With a length of 0 ticks, last is 0 and so is the time asked for.
  render::FrameSource::Options options;
  options.clock.times = {std::clamp(t, 0.0, last)};
  options.workers = 1;
  auto frames = source.frames(std::move(options));
  if (!frames)
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The frame couldn't be read: there is no picture"));
  auto frame = frames->next();
  if (!frame)
    return std::unexpected(
        NativeError(ErrorCode::exportFailed, "The frame couldn't be read: " + frame.error().message));
  // next() has three outcomes: an error, an empty result at the end of the frames, or a frame. An
  // empty first result means that nothing was drawn.
  if (!*frame)
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The frame couldn't be read: there is no picture"));
  auto png = ffmpeg::encodePng((*frame)->picture->view());
  if (!png) return std::unexpected(errors.notWritten);
  // Made beside the output without a name until it is whole, so a failed write leaves nothing.
  auto file = files::WorkingFile::unnamedBeside(output);
  if (!file) return std::unexpected(errors.notCreated);
  if (!file->write(*png)) return std::unexpected(errors.notWritten);
  // With keep, a file that appeared at the output since the caller's check is not replaced. That
  // error passes through unchanged so that the caller can tell it from a failed write.
  if (auto published = file->publish(files::AtTarget::keep); !published) {
    if (published.error().message == files::kOutputExists) return published;
    return std::unexpected(errors.notWritten);
  }
  return {};
}

NativeStatus writeRecordingFrame(const ExportFrameParams& params, const std::filesystem::path& input,
                                 const std::filesystem::path& output) {
  auto info = ffmpeg::probeMediaInfo(input);
  if (!info) return std::unexpected(NativeError::platform(info.error().message));
  // The trims are checked against the recording's length even when the edits are a no-op and the
  // range goes unused, so bad trims fail either way.
  auto range = trimRange(params.trimStartSeconds, params.trimEndSeconds, info->duration);
  if (!range) return std::unexpected(range.error());
  const VideoEditsParams& edits = params.edits ? *params.edits : VideoEditsParams::empty();

  render::ComposeRequest request;
  request.recordingPath = input.string();
  request.includeAudio = false;
  request.includeMusic = false;
  double t = std::max(params.atSeconds, 0.0);
  if (edits.isNoOp()) {
    // The recording's own frame at the moment; the trims do not limit it.
    request.edits = VideoEditsParams::empty();
  } else {
    if (*range) {
      request.trimStart = (*range)->start;
      request.trimEnd = (*range)->end;
    }
    request.edits = edits;
    request.cursorTrackPath = params.cursorTrackPath;
    request.cameraTrack = params.cameraTrack;
  }
  auto composed = render::EditedComposition::compose(request);
  if (!composed) return std::unexpected(composed.error());
  // With edits, the output's timeline differs from the recording's, so the moment has to be mapped
  // through the composition, which must exist first. A moment with no place in the output is
  // refused rather than moved to a neighbouring frame.
  if (!edits.isNoOp()) {
    auto mapped = (*composed)->outputTime(params.atSeconds);
    if (!mapped) return std::unexpected(NativeError(ErrorCode::invalidRequest, "That moment was cut from the video"));
    t = std::max(*mapped, 0.0);
  }
  return writeFramePng(**composed, t, output);
}

}  // namespace kovane::native
