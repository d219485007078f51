#pragma once

// A project as one timeline: its recordings laid end to end into shared tracks, each drawn with
// its own edits on the project's canvas, its stills drawn from pictures rendered once, the clips'
// sound at their volumes and the project's music under all of it, lowered where a voice is heard.
// Built on the caller's thread; the sources it opens run their own threads.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"
#include "render/ExportSource.h"
#include "render/SoundPlan.h"
#include "render/Timeline.h"
#include "render/Warnings.h"

namespace kovane::native {

class SequenceDrawer;

class SequenceComposition final : public render::ExportSource {
 public:
  struct Request {
    std::vector<SequenceClip> clips;
    std::optional<ExportFrame> frame;
    std::optional<ExportMusic> music;
    bool includeVideo = true;
    bool includeAudio = true;
    bool includeMusic = true;
  };
  static NativeResult<std::unique_ptr<SequenceComposition>> build(const Request& request);
  ~SequenceComposition() override;

  int renderWidth() const override;
  int renderHeight() const override;
  bool hasAlpha() const override;
  int frameRate() const override { return frameRate_; }
  // Stills take up time that no track holds, so the length is the clips' own.
  std::int64_t durationTicks() const override { return durationTicks_; }
  bool changesSpeed() const override { return changesSpeed_; }
  std::vector<std::string> warnings() const override { return warnings_->list(); }
  std::unique_ptr<render::FrameSource> frames(render::FrameSource::Options options) const override;
  std::vector<std::unique_ptr<render::SoundSource>> openSound() const override;

  // Each clip's start and length on the timeline, in seconds, in clip order.
  const std::vector<std::pair<double, double>>& clipRanges() const { return clipRanges_; }

 private:
  SequenceComposition() = default;

  std::shared_ptr<render::Composition> composition_ = std::make_shared<render::Composition>();
  render::Slots slots_;
  render::SoundPlan sound_;
  std::shared_ptr<const SequenceDrawer> drawer_;
  std::vector<std::pair<double, double>> clipRanges_;
  std::vector<std::int64_t> clipStarts_;
  std::int64_t durationTicks_ = 0;
  int frameRate_ = 30;
  bool changesSpeed_ = false;
  std::shared_ptr<render::Warnings> warnings_ = std::make_shared<render::Warnings>();
};

}  // namespace kovane::native
