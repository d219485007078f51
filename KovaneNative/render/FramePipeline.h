#pragma once

// The per-recording render state and the steps every output frame goes through, in this order:
// timed regions and the recorded cursor on the source picture, crop and zoom and placement (one
// scaling pass), the frame look or the camera layout, the camera, key labels, titles, captions.
// Built once; read-only afterwards and shared by every frame worker (each renderer locks only its
// own cache).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/EditModels.h"
#include "render/CameraGeometry.h"
#include "render/Captions.h"
#include "render/CursorPath.h"
#include "render/FrameCompositor.h"
#include "render/FrameDrawer.h"
#include "render/FrameLayout.h"
#include "render/KeystrokeLabels.h"
#include "render/Timeline.h"
#include "render/Warnings.h"
#include "render/ZoomTrack.h"

namespace kovane::native {
class BackgroundBlurRenderer;
class RegionRenderer;
class CursorRenderer;
class KeystrokeRenderer;
class TitleRenderer;
class CaptionRenderer;
}  // namespace kovane::native

namespace kovane::native::render {

class FramePipeline final : public FrameDrawer {
 public:
  struct Inputs {
    const VideoEditsParams* edits = nullptr;
    const PlacedClip* clip = nullptr;
    std::optional<std::string> cursorTrackPath;
    // A sequence's clips share one; a single export passes none.
    std::shared_ptr<FrameCompositor> sharedCompositor;
    Warnings* warnings = nullptr;
  };
  static std::shared_ptr<const FramePipeline> make(const Inputs& inputs);
  ~FramePipeline();

  int width() const override { return outputWidth_; }
  int height() const override { return outputHeight_; }
  bool hasAlpha() const override { return alpha_; }

  void render(FrameWorkspace& workspace, const ffmpeg::Picture* screen, const ffmpeg::Picture* camera, double t,
              const YuvImage& out) const override;
  bool showsScreenAsIs(const ffmpeg::Picture* screen, double t) const override;

 private:
  FramePipeline();
  void placeScreen(FrameWorkspace& ws, const YuvImage& source, const ffmpeg::PixelRect& from,
                   const ffmpeg::Picture* camera, double t, const YuvImage& out) const;
  void composeCamera(FrameWorkspace& ws, const ffmpeg::Picture& camera, const CameraArrangement& g,
                     const YuvImage& out) const;

  struct TimedRegion {
    ExportRegion region;
    double start = 0;
    double end = 0;
  };
  struct TimedTitle {
    ExportTitle title;
    double start = 0;
    double end = 0;
  };

  std::unique_ptr<RegionRenderer> regionRenderer_;
  std::vector<TimedRegion> regions_;
  std::optional<CursorPath> cursorPath_;
  std::unique_ptr<CursorRenderer> cursorRenderer_;
  ExportCursor cursorStyle_;
  std::optional<ExportCrop> crop_;
  ZoomTrack zoomTrack_;
  std::optional<ExportCameraEdits> cameraEdits_;
  std::vector<PlacedCameraLayout> cameraLayouts_;
  std::shared_ptr<const BackgroundBlurRenderer> blurRenderer_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  Rect video_;  // where the (cropped) picture sits, top-left origin
  std::optional<ExportFrame> frame_;
  std::shared_ptr<FrameCompositor> compositor_;  // with a frame look or camera edits
  std::optional<FrameLayout> layout_;
  ExportFrame plainFrame_;
  std::unique_ptr<KeystrokeRenderer> keystrokeRenderer_;
  KeystrokeTimeline keystrokeLabels_;
  std::vector<TimedTitle> titles_;
  std::unique_ptr<TitleRenderer> titleRenderer_;
  std::unique_ptr<CaptionRenderer> captionRenderer_;
  std::vector<PlacedCaption> captions_;
  ExportCaptionStyle captionStyle_;
  bool alpha_ = false;
  int naturalWidth_ = 0;
  int naturalHeight_ = 0;
};

}  // namespace kovane::native::render
