/*
 * Lays a project's recordings and stills end to end on one timeline and makes the picture and the
 * sound an export reads from it. build does the work in order: it checks and places each clip at a
 * running tick cursor, takes shape and frame rate from the first recording, prepares one drawing
 * entry per clip, and last sets the gains and the music. frames and openSound only hand on what
 * build stored, so they depend on it having succeeded. While frames are drawn, SequenceDrawer
 * finds the clip under each output time and draws its still or runs its pipeline.
 */
#include "export/SequenceComposition.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "bridge/PathChecks.h"
#include "export/StillPicture.h"
#include "export/TrimRange.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/SoundLevels.h"
#include "render/AudioEnvelope.h"
#include "render/EditLimits.h"
#include "render/EditedComposition.h"
#include "render/FramePipeline.h"
#include "render/Ticks.h"

namespace kovane::native {
namespace {

using render::ticksToSeconds;
using render::toTicks;

// A still lasts at least a tenth of a second.
std::int64_t stillTicks(double duration) {
  // NaN and infinity both become 0.1, as neither could be turned into ticks.
  const double seconds = std::isfinite(duration) ? std::max(duration, 0.1) : 0.1;
  return toTicks(seconds);
}

// The picture of a recording as the project sees it: its crop, else its whole natural size.
std::pair<double, double> baseSize(const render::PlacedClip& placed, const VideoEditsParams& edits) {
  if (edits.crop) {
    const Rect r = render::cropPixelRect(*edits.crop, placed.naturalWidth, placed.naturalHeight);
    return {r.width, r.height};
  }
  return {static_cast<double>(placed.naturalWidth), static_cast<double>(placed.naturalHeight)};
}

double evenRenderSide(double side) {
  return std::max(2.0, 2 * std::floor(side / 2));
}

}  // namespace

// What one output frame of the project is drawn with: the still's picture, or the recording's
// own pipeline at its time inside the clip, scaled to the render size when its canvas differs.
class SequenceDrawer final : public render::FrameDrawer {
 public:
  // One entry for each placed clip, with either the still or the pipeline set; render takes the
  // pipeline for granted when there is no still. The list must be in order of start and not empty,
  // because render searches it by halves and falls back on its front.
  struct Clip {
    std::int64_t start = 0;  // ticks
    std::shared_ptr<const render::FramePipeline> pipeline;
    std::shared_ptr<const ffmpeg::Picture> still;
  };

  SequenceDrawer(int width, int height, bool alpha, std::vector<Clip> clips)
      : width_(width), height_(height), alpha_(alpha), clips_(std::move(clips)) {}

  int width() const override { return width_; }
  int height() const override { return height_; }
  bool hasAlpha() const override { return alpha_; }

  void render(render::FrameWorkspace& ws, const ffmpeg::Picture* screen, const ffmpeg::Picture* camera, double t,
              const render::YuvImage& out) const override {
    const auto tick = static_cast<std::int64_t>(std::floor(t * render::kTicksPerSecond));
    // Finds the first clip that starts after the tick; the one before it is showing. With starts
    // at 0, 100 and 250, tick 99 gives the first clip and tick 100 already the second. A tick
    // before every start falls to the first clip.
    auto next = std::upper_bound(clips_.begin(), clips_.end(), tick,
                                 [](std::int64_t at, const Clip& clip) { return at < clip.start; });
    const Clip& clip = next == clips_.begin() ? clips_.front() : *std::prev(next);
    if (clip.still) {
      const render::YuvImage picture = clip.still->view();
      ws.scaler.scale(picture, {0, 0, picture.width, picture.height}, out, {0, 0, out.width, out.height});
      return;
    }
    // A pipeline counts from the start of its own clip, so the project's time is shifted: 12.5 s
    // in a clip that starts at 10 s is 2.5 s inside it.
    const double inside = t - ticksToSeconds(clip.start);
    const auto& p = *clip.pipeline;
    if (p.width() == out.width && p.height() == out.height) {
      p.render(ws, screen, camera, inside, out);
      return;
    }
    // The in-between canvas lives in the workspace and is kept from frame to frame. It is
    // allocated again only when the next pipeline differs in size or in having alpha, as happens
    // when the output passes from one clip to another.
    auto& canvas = ws.clip;
    if (!canvas || canvas->width() != p.width() || canvas->height() != p.height() ||
        (canvas->view().hasAlpha != p.hasAlpha())) {
      canvas = ffmpeg::allocatePicture(p.width(), p.height(), p.hasAlpha());
      if (!canvas) return;
    }
    p.render(ws, screen, camera, inside, canvas->view());
    const render::YuvImage drawn = canvas->view();
    // The whole canvas is stretched over the whole output with no bars added here; build has
    // already given each clip a canvas of about the project's shape.
    ws.scaler.scale(drawn, {0, 0, drawn.width, drawn.height}, out, {0, 0, out.width, out.height});
  }

 private:
  int width_;
  int height_;
  bool alpha_;
  std::vector<Clip> clips_;
};

SequenceComposition::~SequenceComposition() = default;

// Without a drawer, as in a build for sound only, both sizes are 0.
int SequenceComposition::renderWidth() const {
  return drawer_ ? drawer_->width() : 0;
}
int SequenceComposition::renderHeight() const {
  return drawer_ ? drawer_->height() : 0;
}
bool SequenceComposition::hasAlpha() const {
  return drawer_ && drawer_->hasAlpha();
}

// Gives null when the build made no picture, which the caller has to check for.
std::unique_ptr<render::FrameSource> SequenceComposition::frames(render::FrameSource::Options options) const {
  if (!drawer_ || !slots_.screen) return nullptr;
  // A clock that comes with its own times is kept; an empty one becomes the project's plain grid
  // at its frame rate, up to its end.
  if (options.clock.times.empty()) {
    options.clock.rate = frameRate_;
    options.clock.endTicks = durationTicks_;
  }
  options.clipStarts = clipStarts_;
  return std::make_unique<render::FrameSource>(composition_, drawer_, *slots_.screen, slots_.camera,
                                               std::move(options));
}

// Each call makes new sources: one for each sound track, in slot order, then the music if there is
// any. A track for which no gain was set gets a default curve.
std::vector<std::unique_ptr<render::SoundSource>> SequenceComposition::openSound() const {
  std::vector<std::unique_ptr<render::SoundSource>> sources;
  for (int track : slots_.audio) {
    auto gain = sound_.gains.find(track);
    sources.push_back(
        render::trackSound(composition_, track, gain != sound_.gains.end() ? gain->second : render::GainCurve{}));
  }
  if (sound_.music) sources.push_back(render::musicSound(*sound_.music, durationTicks_ * render::kSamplesPerTick));
  return sources;
}

NativeResult<std::unique_ptr<SequenceComposition>> SequenceComposition::build(const Request& request) {
  // Stills alone are refused up front, as shape and frame rate are both read from the first
  // recording further down.
  const bool anyRecording = std::any_of(request.clips.begin(), request.clips.end(), [](const SequenceClip& clip) {
    return clip.kind == SequenceClip::Kind::recording;
  });
  if (!anyRecording) return fail(ErrorCode::invalidRequest, "A project needs at least one recording");

  std::unique_ptr<SequenceComposition> result(new SequenceComposition());
  render::Composition& composition = *result->composition_;
  result->slots_.shared = true;
  // Each movie is opened once per build, however many clips use it.
  std::map<std::string, int> opened;
  // Returns the movie's index in the composition's files, which stays right because files are only
  // appended. insertTracks gets the same function, so whatever it opens through it shares this
  // map. The map is held by reference, so the function must not outlive this call.
  const render::OpenFile open = [&opened](render::Composition& c, const std::string& path) -> NativeResult<int> {
    if (auto found = opened.find(path); found != opened.end()) return found->second;
    auto info = ffmpeg::probeMediaInfo(path);
    if (!info) return std::unexpected(info.error());
    c.files.push_back({path, *info});
    const int index = static_cast<int>(c.files.size() - 1);
    opened.emplace(path, index);
    return index;
  };

  struct Placed {
    const SequenceClip* clip = nullptr;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::optional<render::PlacedClip> recording;
  };
  std::vector<Placed> placed;
  std::int64_t cursor = 0;
  for (const auto& clip : request.clips) {
    if (clip.kind == SequenceClip::Kind::image) {
      placed.push_back({&clip, cursor, stillTicks(clip.image.duration), std::nullopt});
      cursor += placed.back().length;
      continue;
    }
    const auto& take = clip.recording;
    // The edits are checked before the file is touched, and the first clip that fails ends the
    // build; the half-made result is then dropped with its owner.
    if (auto within = render::checkEditLimits(take.edits); !within) return std::unexpected(within.error());
    auto url = validatedFileURL(take.inputPath, "input_path");
    if (!url) return std::unexpected(url.error());
    if (auto exists = ensureFileExists(*url); !exists) return std::unexpected(exists.error());
    auto file = open(composition, url->string());
    if (!file) return std::unexpected(file.error());
    const double duration = composition.files[static_cast<std::size_t>(*file)].info.duration;
    // An error here is a bad trim, while a success holding nothing means no trim, and the whole
    // movie is used.
    auto range = trimRange(take.trimStartSeconds, take.trimEndSeconds, duration);
    if (!range) return std::unexpected(range.error());
    render::ClipRequest place;
    place.recording = *file;
    place.rangeStart = *range ? (*range)->start : 0;
    place.rangeEnd = *range ? (*range)->end : duration;
    place.edits = &take.edits;
    place.includeVideo = request.includeVideo;
    place.includeAudio = request.includeAudio && !take.mute;
    place.cameraTrack = take.cameraTrack;
    place.offset = cursor;
    auto laid = render::insertTracks(composition, result->slots_, place, open);
    if (!laid) return std::unexpected(laid.error());
    // A recording without a picture is refused only when the project's picture is wanted; an
    // export of the sound alone takes it.
    if (request.includeVideo && !laid->screen) {
      return fail(ErrorCode::invalidRequest, "\u201c" + url->stem().string() +
                                                 "\u201d has no picture, so it can't be part of the project's video. "
                                                 "Remove it from the project.");
    }
    result->changesSpeed_ = result->changesSpeed_ || laid->changesSpeed;
    // The length is the one insertTracks reports, not that of the trimmed range, as edits may
    // change the speed. It is read before the move, since braced values are evaluated from left to
    // right.
    placed.push_back({&clip, cursor, laid->duration, std::move(*laid)});
    cursor += placed.back().length;
  }
  result->durationTicks_ = cursor;
  // Every sound track lasts as long as the project.
  for (int track : result->slots_.audio) composition.tracks[static_cast<std::size_t>(track)].padTo(cursor);
  for (const auto& p : placed) {
    result->clipRanges_.push_back({ticksToSeconds(p.start), ticksToSeconds(p.length)});
    result->clipStarts_.push_back(p.start);
  }

  // The first recording decides the project's shape.
  const auto first =
      std::find_if(placed.begin(), placed.end(), [](const Placed& p) { return p.recording.has_value(); });
  // There is always a first recording here: the check at the top made sure of one, and each
  // recording in the loop was either placed or ended the build.
  const auto [baseWidth, baseHeight] = baseSize(*first->recording, first->clip->recording.edits);
  // A rate of 29.97 becomes 30, and 0 is raised to 1; a rate that isn't finite becomes 30.
  const double fps = render::roundHalfAway(first->recording->fps);
  result->frameRate_ = static_cast<int>(std::isfinite(fps) ? std::clamp(fps, 1.0, 240.0) : 30.0);

  // The picture.
  if (request.includeVideo && result->slots_.screen) {
    double renderWidth = evenRenderSide(baseWidth);
    double renderHeight = evenRenderSide(baseHeight);
    // With a frame, the layout around the first recording sets the project's canvas, in place of
    // the recording's own size.
    if (request.frame) {
      const auto layout = render::frameLayout(baseWidth, baseHeight, *request.frame);
      renderWidth = layout.canvasWidth;
      renderHeight = layout.canvasHeight;
    }
    const double renderAspect = renderWidth / std::max(renderHeight, 1.0);
    // One compositor is shared by every still and every recording's pipeline.
    auto compositor = std::make_shared<render::FrameCompositor>(result->warnings_.get());
    std::vector<SequenceDrawer::Clip> drawn;
    for (const auto& p : placed) {
      SequenceDrawer::Clip clip{p.start, nullptr, nullptr};
      if (!p.recording) {
        auto still = renderStill(p.clip->image.path, p.clip->image.fit, request.frame, *compositor,
                                 StillPlace{renderWidth, renderHeight, baseWidth, baseHeight});
        if (!still) return std::unexpected(still.error());
        // renderStill can succeed and still hold no picture; the drawer would take such an entry
        // for a recording and follow an empty pipeline.
        if (!*still) return fail(ErrorCode::exportFailed, "A still couldn't be prepared");
        clip.still = std::move(*still);
        drawn.push_back(std::move(clip));
        continue;
      }
      const auto& take = p.clip->recording;
      // A copy, so that the frame set below never reaches the request's own edits.
      VideoEditsParams edits = take.edits;
      const auto [width, height] = baseSize(*p.recording, take.edits);
      const bool sameSize = width == baseWidth && height == baseHeight;
      // Each recording's canvas has the project's shape; a bezel is drawn only where asked.
      edits.frame.reset();
      if (!request.frame) {
        const double aspect = width / std::max(height, 1.0);
        // Shapes within half a percent are left to the drawer's scaling, where the stretch is
        // tiny; others get black bars. In a 1920 x 1080 project a 1366 x 768 clip is about 0.05
        // percent off and is scaled, while a 1080 x 1920 clip is 68 percent off and is barred.
        if (std::abs(aspect - renderAspect) / renderAspect >= 0.005) {
          ExportFrame bars;
          bars.background.kind = FrameBackground::Kind::solid;
          bars.background.color = "#000000";
          bars.aspect = renderAspect;
          edits.frame = bars;
        }
      } else {
        edits.frame = request.frame;
        // A clip that wants the bezel keeps the requested frame, with its shape pinned only if its
        // size differs from the first recording's. A clip that doesn't want it loses the device,
        // and its shape is pinned so that the canvas stays the project's without the bezel. When
        // the sizes match and no device was requested, the frame is used as it is.
        if (take.deviceFrame) {
          if (!sameSize) edits.frame->aspect = renderAspect;
        } else if (!(sameSize && !request.frame->device)) {
          edits.frame->aspect = renderAspect;
          edits.frame->device.reset();
        }
      }
      render::FramePipeline::Inputs inputs;
      inputs.edits = &edits;
      inputs.clip = &*p.recording;
      inputs.cursorTrackPath = take.cursorTrackPath;
      inputs.sharedCompositor = compositor;
      inputs.warnings = result->warnings_.get();
      clip.pipeline = render::FramePipeline::make(inputs);
      drawn.push_back(std::move(clip));
    }
    const bool alpha = request.frame && request.frame->background.kind == FrameBackground::Kind::transparent;
    result->drawer_ = std::make_shared<SequenceDrawer>(static_cast<int>(renderWidth), static_cast<int>(renderHeight),
                                                       alpha, std::move(drawn));
  }

  // The sound: each clip's volume and fades, then the music ducked under every voice.
  std::vector<render::DuckInterval> ducking;
  const bool duck = request.includeMusic && request.music && request.music->duck;
  for (const auto& p : placed) {
    if (!p.recording || p.recording->audio.empty()) continue;
    // Every clip adds its gains to the same sound_, from which openSound later looks them up by
    // track.
    render::audioMixParameters(*p.recording, p.clip->recording.edits, true, result->sound_);
    if (!duck) continue;
    auto levels = ffmpeg::readAudioLevels(p.clip->recording.inputPath, 0.05);
    if (!levels) continue;  // this clip lowers the music nowhere
    const double start = ticksToSeconds(p.start);
    // Levels are measured over the input movie, and the clip's map carries the loud stretches to
    // its place in the edit. Adding the clip's start then puts them on the project's timeline: 3
    // to 4 s in a clip that starts at 12 s lowers the music from 15 to 16 s.
    for (auto interval : render::AudioEnvelope::duckingIntervals(levels->levelsDb, levels->windowSeconds,
                                                                 request.music->duck->thresholdDb, p.recording->map)) {
      ducking.push_back({interval.start + start, interval.end + start});
    }
  }
  // The music comes after the loop because it needs the intervals of every clip at once, and the
  // cursor now stands at the project's full length.
  if (request.includeMusic && request.music) {
    auto layer = render::addBackgroundMusic(*request.music, ducking, ticksToSeconds(cursor), render::probeMusicFile);
    if (!layer) return std::unexpected(layer.error());
    // An empty layer isn't an error; the music stays unset and openSound adds no source for it.
    if (*layer) result->sound_.music = std::move(**layer);
  }
  return result;
}

}  // namespace kovane::native
