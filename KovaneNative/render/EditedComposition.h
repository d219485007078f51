#pragma once

// One recording and its edits composed for writing: the timeline of kept source ranges at their
// speeds, the sound plan, the frame pipeline and the render size, with the frame and sound
// sources a writer pulls and the sentences about what was left out. Composed on the caller's
// thread; the sources run their own threads.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"
#include "render/ExportSource.h"
#include "render/FramePipeline.h"
#include "render/FrameSource.h"
#include "render/MediaInfo.h"
#include "render/SoundPlan.h"
#include "render/SoundSources.h"
#include "render/Timeline.h"
#include "render/Warnings.h"

namespace kovane::native::render {

struct ComposeRequest {
  std::string recordingPath;
  // What a caller already read of the recording; read again from the file without.
  std::optional<MediaInfo> recordingInfo;
  std::optional<double> trimStart;  // source seconds; the whole recording without
  std::optional<double> trimEnd;
  VideoEditsParams edits;
  bool includeVideo = true;
  bool includeAudio = true;
  bool includeMusic = true;
  std::optional<std::string> cursorTrackPath;
  std::optional<ExportCameraTrack> cameraTrack;
};

// The length and sound of a music file, as the audio stage needs them.
NativeResult<MusicFacts> probeMusicFile(const std::string& path);

class EditedComposition final : public ExportSource {
 public:
  static NativeResult<std::unique_ptr<EditedComposition>> compose(const ComposeRequest& request);

  const Composition& timeline() const { return *composition_; }
  const PlacedClip& clip() const { return clip_; }
  const SoundPlan& sound() const { return sound_; }
  // None when there is no picture (sound only).
  const std::shared_ptr<const FramePipeline>& pipeline() const { return pipeline_; }
  // Whether frames pass through the edits' renderers (otherwise they are the recording's own).
  bool rendersFrames() const { return rendersFrames_; }
  int renderWidth() const override { return pipeline_ ? pipeline_->width() : 0; }
  int renderHeight() const override { return pipeline_ ? pipeline_->height() : 0; }
  bool hasAlpha() const override { return pipeline_ && pipeline_->hasAlpha(); }
  // Output frames per second: the recording's rate to the nearest whole number, 1 to 240.
  int frameRate() const override { return frameRate_; }
  bool changesSpeed() const override { return clip_.changesSpeed; }
  bool drawsOnPictures() const override { return rendersFrames_; }
  NativeResult<std::vector<double>> recordedPictureTimes() const override;
  std::optional<double> outputTime(double sourceSeconds) const { return clip_.map.outputTime(sourceSeconds); }
  // The clip's length: a composition of no track (music under a recording without sound) has one too.
  std::int64_t durationTicks() const override {
    return composition_->tracks.empty() ? clip_.duration : composition_->duration();
  }
  std::vector<std::string> warnings() const override { return warnings_->list(); }

  std::unique_ptr<FrameSource> frames(FrameSource::Options options) const override;
  // Rendered frames at the given output times (every frame when empty).
  std::unique_ptr<FrameSource> openFrames(std::vector<double> times = {}, int workers = 0) const;
  std::vector<std::unique_ptr<SoundSource>> openSound() const override;

 private:
  EditedComposition() = default;

  std::shared_ptr<Composition> composition_;
  PlacedClip clip_;
  SoundPlan sound_;
  std::shared_ptr<const FramePipeline> pipeline_;
  bool rendersFrames_ = false;
  int frameRate_ = 30;
  std::shared_ptr<Warnings> warnings_ = std::make_shared<Warnings>();
};

}  // namespace kovane::native::render
