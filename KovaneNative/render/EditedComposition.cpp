/*
 * Builds everything an export needs from one recording and its edits, then hands out sources of
 * frames and sound. Composing checks the limits, probes the recording, places its tracks on a
 * timeline, plans the sound and, when there is a picture, makes the frame pipeline. A failure in
 * the probing, placing or sound stage ends it with that error, so a caller never gets a half-built
 * object. The sources receive the timeline as a shared pointer.
 */
#include "render/EditedComposition.h"

#include <algorithm>
#include <cmath>

#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/PictureTimes.h"
#include "platform/ffmpeg/SoundLevels.h"
#include "render/EditLimits.h"
#include "render/Ticks.h"

namespace kovane::native::render {

NativeResult<MusicFacts> probeMusicFile(const std::string& path) {
  auto info = ffmpeg::probeMediaInfo(path);
  if (!info) return std::unexpected(info.error());
  double seconds = info->duration;
  // The sound's own length is preferred to the file's: a file of 180 seconds with 178.5 seconds of
  // audio gives 178.5. The file's length stands in when the audio reports none.
  if (!info->audio.empty() && info->audio.front().duration > 0) seconds = info->audio.front().duration;
  return MusicFacts{seconds, !info->audio.empty()};
}

NativeResult<std::unique_ptr<EditedComposition>> EditedComposition::compose(const ComposeRequest& request) {
  // Runs before any file is opened, so a refused edit costs no reading.
  if (auto within = checkEditLimits(request.edits); !within) return std::unexpected(within.error());
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<EditedComposition> result(new EditedComposition());
  auto composition = std::make_shared<Composition>();
  auto recording = request.recordingInfo ? NativeResult<MediaInfo>(*request.recordingInfo)
                                         : ffmpeg::probeMediaInfo(request.recordingPath);
  if (!recording) return std::unexpected(recording.error());
  composition->files.push_back({request.recordingPath, *recording});

  // A single export opens every file anew, as the pair's files are its own.
  const OpenFile open = [](Composition& c, const std::string& path) -> NativeResult<int> {
    auto info = ffmpeg::probeMediaInfo(path);
    if (!info) return std::unexpected(info.error());
    c.files.push_back({path, *info});
    return static_cast<int>(c.files.size() - 1);
  };
  ClipRequest clip;
  // Index 0 is the recording because its file was added to the list first.
  clip.recording = 0;
  clip.rangeStart = request.trimStart.value_or(0);
  clip.rangeEnd = request.trimEnd.value_or(recording->duration);
  clip.edits = &request.edits;
  clip.includeVideo = request.includeVideo;
  clip.includeAudio = request.includeAudio;
  clip.cameraTrack = request.cameraTrack;
  Slots slots;
  auto placed = insertTracks(*composition, slots, clip, open);
  if (!placed) return std::unexpected(placed.error());
  result->clip_ = std::move(*placed);

  // The audio stage.
  const MeasureSound measure = [path = request.recordingPath](double window) {
    return ffmpeg::readAudioLevels(path, window);
  };
  auto sound = buildAudioMix(*composition, result->clip_, request.edits, request.includeMusic, measure, probeMusicFile,
                             *result->warnings_);
  if (!sound) return std::unexpected(sound.error());
  result->sound_ = std::move(*sound);

  // The video stage: the edits' renderers when they draw anything, the recording's frames as they
  // are otherwise (through the same pipeline with nothing to draw).
  if (result->clip_.screen) {
    // Decides more than the pipeline's input: recordedPictureTimes and drawsOnPictures answer by
    // it too.
    result->rendersFrames_ = request.edits.needsVideoComposition();
    FramePipeline::Inputs inputs;
    inputs.edits = result->rendersFrames_ ? &request.edits : &VideoEditsParams::empty();
    inputs.clip = &result->clip_;
    inputs.cursorTrackPath = request.cursorTrackPath;
    inputs.warnings = result->warnings_.get();
    result->pipeline_ = FramePipeline::make(inputs);
    const double fps = roundHalfAway(result->clip_.fps);
    // The finite check must come before the conversion, since NaN has no integer value. A rate of
    // 29.97 gives 30, 500 gives 240, and an unknown one falls back to 30.
    result->frameRate_ = static_cast<int>(std::isfinite(fps) ? std::clamp(fps, 1.0, 240.0) : 30.0);
  }
  // Handed over last, because placing the tracks and planning the sound both work on it before
  // this point.
  result->composition_ = std::move(composition);
  return result;
}

NativeResult<std::vector<double>> EditedComposition::recordedPictureTimes() const {
  // Rendered frames follow the output clock and sound alone has no pictures, so both give an empty
  // list, which is not an error.
  if (rendersFrames_ || !clip_.screen) return std::vector<double>();
  const Composition& c = *composition_;
  return shownPictureTimes(
      c.tracks.at(static_cast<std::size_t>(*clip_.screen)), [&c](const SourceStream& source, double from, double to) {
        return ffmpeg::pictureTimes(c.files.at(static_cast<std::size_t>(source.file)).path, source.stream, from, to);
      });
}

std::unique_ptr<FrameSource> EditedComposition::frames(FrameSource::Options options) const {
  // Null means there is no picture to write, so callers must check for it.
  if (!pipeline_ || !clip_.screen) return nullptr;
  // Without explicit times the clock ticks steadily at the output rate up to the end of the clip.
  // Times given by the caller are left as they are, and the clock's rate and end are then not set
  // here.
  if (options.clock.times.empty()) {
    options.clock.rate = frameRate_;
    options.clock.endTicks = durationTicks();
  }
  return std::make_unique<FrameSource>(composition_, pipeline_, *clip_.screen, clip_.camera, std::move(options));
}

std::unique_ptr<FrameSource> EditedComposition::openFrames(std::vector<double> times, int workers) const {
  FrameSource::Options options;
  options.clock.times = std::move(times);
  options.workers = workers;
  return frames(std::move(options));
}

// Opens one source per audio track of the clip, with the music last. A track without a planned
// gain gets a default curve.
std::vector<std::unique_ptr<SoundSource>> EditedComposition::openSound() const {
  std::vector<std::unique_ptr<SoundSource>> sources;
  for (int track : clip_.audio) {
    auto gain = sound_.gains.find(track);
    sources.push_back(trackSound(composition_, track, gain != sound_.gains.end() ? gain->second : GainCurve{}));
  }
  // Music is made as long as the whole output, converted from ticks to samples, and is added even
  // when the clip has no sound of its own.
  if (sound_.music) sources.push_back(musicSound(*sound_.music, durationTicks() * kSamplesPerTick));
  return sources;
}

}  // namespace kovane::native::render
