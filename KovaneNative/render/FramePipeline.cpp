/*
 * Draws one output frame from a screen picture, an optional camera picture and the edits of a
 * clip. make() resolves the edits once: it moves their times to output time, fixes the output size
 * and creates the renderers that have work to do. render() then marks the source picture, crops
 * and zooms it, hands it to placeScreen() with the camera, and draws labels, titles and captions
 * on the finished output. Scratch pictures live in the caller's workspace, not in the pipeline.
 * showsScreenAsIs() mirrors render()'s conditions and must change along with them.
 */
#include "render/FramePipeline.h"

#include <algorithm>
#include <cmath>

#include "bridge/Log.h"
#include "camera/BackgroundBlur.h"
#include "platform/draw/CursorRenderer.h"
#include "platform/draw/KeystrokeRenderer.h"
#include "platform/draw/RegionRenderer.h"
#include "platform/draw/TextRenderers.h"
#include "render/RegionFilters.h"
#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

bool isFilter(ExportRegionKind kind) {
  return kind == ExportRegionKind::blur || kind == ExportRegionKind::pixelate;
}

ffmpeg::PixelRect pixelRectOf(const IntRect& r) {
  return {r.x, r.y, r.width, r.height};
}

// Whole pixels of a rectangle kept inside a frame, at least one pixel; values out of all range
// (not numbers, beyond the frame) are clamped before they are rounded.
ffmpeg::PixelRect insideFrame(double x, double y, double w, double h, int frameWidth, int frameHeight) {
  // NaN becomes the lower bound, since std::clamp would pass it through and lround has no
  // meaningful result for it.
  auto clamp = [](double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); };
  ffmpeg::PixelRect r;
  r.width = static_cast<int>(std::lround(clamp(w, 1, frameWidth)));
  r.height = static_cast<int>(std::lround(clamp(h, 1, frameHeight)));
  // The size is settled first, so the position can be limited to the room left: in a 1920-pixel
  // frame, x 1900 with width 100 becomes 1820.
  r.x = static_cast<int>(std::lround(clamp(x, 0, frameWidth - r.width)));
  r.y = static_cast<int>(std::lround(clamp(y, 0, frameHeight - r.height)));
  return r;
}

}  // namespace

FramePipeline::FramePipeline() = default;
FramePipeline::~FramePipeline() = default;

// Needs `edits` and `clip` set; both are dereferenced without a test, while `warnings` and
// `sharedCompositor` may be null. Whether an optional renderer exists later tells render() if that
// kind of mark occurs in the clip at all.
std::shared_ptr<const FramePipeline> FramePipeline::make(const Inputs& in) {
  const VideoEditsParams& edits = *in.edits;
  const PlacedClip& clip = *in.clip;
  const TimeMap& map = clip.map;
  std::shared_ptr<FramePipeline> p(new FramePipeline());
  p->naturalWidth_ = clip.naturalWidth;
  p->naturalHeight_ = clip.naturalHeight;

  // 1-2. Titles and their renderer (always made).
  for (const auto& title : edits.titles) {
    // A title that gets no span in output time is left out, so render() only has to compare t with
    // stored times.
    if (auto span = map.outputSpan(title.start, title.end)) p->titles_.push_back({title, span->first, span->second});
  }
  p->titleRenderer_ = std::make_unique<TitleRenderer>();
  // 3. Captions, only when burned in with visible text.
  if (edits.captions && edits.captions->hasVisibleBurnIn()) {
    p->captions_ = placeCaptions(edits.captions->segments, map);
    p->captionStyle_ = edits.captions->style;
  }
  if (!p->captions_.empty()) p->captionRenderer_ = std::make_unique<CaptionRenderer>();
  // 4-5. Regions; hiding marks widen by a frame so no frame shows what they hide.
  const double d = clip.fps > 1 ? 1 / clip.fps : 1.0 / 30;
  for (const auto& region : edits.regions) {
    auto span = map.outputSpan(region.start, region.end);
    if (!span) continue;
    auto [start, end] = *span;
    // At 60 frames per second a mark from 2 to 3 seconds covers about 1.983 to 3.017. Other kinds
    // of region keep their exact span.
    if (isFilter(region.kind) || region.kind == ExportRegionKind::redact) {
      start = std::max(start - d, 0.0);
      end += d;
    }
    p->regions_.push_back({region, start, end});
  }
  if (!p->regions_.empty()) p->regionRenderer_ = std::make_unique<RegionRenderer>();
  // 6. Key labels.
  bool keysUnreadable = false;
  p->keystrokeLabels_ = KeystrokeTimeline(loadKeystrokeLabels(edits, map, &keysUnreadable));
  if (keysUnreadable && in.warnings)
    in.warnings->add("The keystroke track couldn't be read, so no key labels were drawn.");
  if (!p->keystrokeLabels_.empty()) p->keystrokeRenderer_ = std::make_unique<KeystrokeRenderer>();
  // 7. Video size.
  double videoWidth = clip.naturalWidth;
  double videoHeight = clip.naturalHeight;
  // This fixes the output size from the clip's natural size. render() applies the same crop
  // fractions to the picture it is actually given, and scaling makes up for a difference between
  // the two.
  if (edits.crop) {
    const Rect r = cropPixelRect(*edits.crop, videoWidth, videoHeight);
    videoWidth = r.width;
    videoHeight = r.height;
  }
  p->crop_ = edits.crop;
  // 8. Zooms.
  p->zoomTrack_ = ZoomTrack(edits.zooms, map);
  // 9. Cursor.
  bool cursorUnreadable = false;
  p->cursorPath_ = loadCursorPath(edits, in.cursorTrackPath, map, &cursorUnreadable);
  if (cursorUnreadable && in.warnings)
    in.warnings->add("The cursor track couldn't be read, so the cursor was not drawn.");
  if (p->cursorPath_) p->cursorRenderer_ = std::make_unique<CursorRenderer>();
  p->cursorStyle_ = edits.cursor.value_or(ExportCursor{false, 0, 1, std::nullopt, false, ExportCursorLook::system});
  // 10-11. Frame look and output geometry.
  p->frame_ = edits.frame;
  // With a frame look the canvas sets the output size and the video lies somewhere inside it;
  // without one the video rectangle is the whole output. Transparency can only come from the
  // frame's background.
  if (edits.frame) {
    p->layout_ = frameLayout(videoWidth, videoHeight, *edits.frame);
    p->outputWidth_ = static_cast<int>(p->layout_->canvasWidth);
    p->outputHeight_ = static_cast<int>(p->layout_->canvasHeight);
    p->video_ = p->layout_->videoRect;
    p->alpha_ = edits.frame->background.kind == FrameBackground::Kind::transparent;
  } else {
    p->outputWidth_ = static_cast<int>(videoWidth);
    p->outputHeight_ = static_cast<int>(videoHeight);
    p->video_ = {0, 0, videoWidth, videoHeight};
  }
  // 12. Camera layouts in output time.
  p->cameraEdits_ = clip.cameraEdits;
  if (clip.cameraEdits) {
    for (const auto& layout : clip.cameraEdits->layouts) {
      // Layouts keep their list order; those without a span in output time are dropped.
      if (auto span = map.outputSpan(layout.start, layout.end)) {
        p->cameraLayouts_.push_back({span->first, span->second, layout.kind, layout.side, layout.cutIn});
      }
    }
    // 14. Background blur; without the segmentation model the camera stays sharp and the export
    // says why.
    if (clip.cameraEdits->backgroundBlur) {
      if (auto segmenter = sharedPersonSegmenter()) {
        p->blurRenderer_ = std::make_shared<BackgroundBlurRenderer>(*clip.cameraEdits->backgroundBlur, *segmenter);
      } else if (in.warnings) {
        in.warnings->add(
            "The camera's background couldn't be blurred because the person segmentation model is missing or "
            "damaged, so the camera is shown sharp.");
      }
    }
  }
  // 13. One compositor for the frame look and the camera layout.
  if (edits.frame || clip.cameraEdits) {
    // Camera edits need a compositor even without a frame look, because a layout can move the
    // screen picture away from the full output and something must fill the rest. placeScreen() and
    // composeCamera() rely on it being set whenever there are camera edits.
    p->compositor_ = in.sharedCompositor ? in.sharedCompositor : std::make_shared<FrameCompositor>(in.warnings);
  }
  // The look placeScreen() uses when a camera layout moves the screen picture and the edit has no
  // frame: plain black around it.
  p->plainFrame_.background.kind = FrameBackground::Kind::solid;
  p->plainFrame_.background.color = "#000000";
  return p;
}

// The order matters. Regions and the cursor are drawn on the source picture, so they follow its
// crop and zoom; labels, titles and captions are drawn on the output after placement, so a zoom
// does not enlarge them.
void FramePipeline::render(FrameWorkspace& ws, const ffmpeg::Picture* screen, const ffmpeg::Picture* camera, double t,
                           const YuvImage& out) const {
  // The source picture, or black of the recording's size.
  if (screen == nullptr) {
    // The black picture stays in the workspace and is allocated and filled again only when the
    // size changes. Sides are at least 2 pixels even for a clip without a size.
    if (!ws.black || ws.black->width() != std::max(2, naturalWidth_) ||
        ws.black->height() != std::max(2, naturalHeight_)) {
      ws.black = ffmpeg::allocatePicture(std::max(2, naturalWidth_), std::max(2, naturalHeight_), false);
      if (ws.black) fillBlack(ws.black->view());
    }
    screen = ws.black.get();
  }
  // Still null only when the black picture could not be allocated; nothing is drawn then.
  if (screen == nullptr) return;
  bool drawn = false;  // a writable copy (the workspace's) once something is drawn on the source
  YuvImage source = screen->view();
  // The first mark that applies copies the picture into the workspace and points `source` at the
  // copy, so later marks add to it and placement sees them. A frame without marks is spared the
  // copy.
  auto writable = [&]() -> const YuvImage& {
    if (!drawn && ffmpeg::copyPictureInto(*screen, ws.drawn)) {
      drawn = true;
      source = ws.drawn->view();
    }
    return source;
  };
  const double W = source.width;
  const double H = source.height;

  // 1. Regions, in list order, on the source picture.
  if (regionRenderer_) {
    // All regions work on the same copy, so a later blur also covers what an earlier region drew.
    for (const auto& timed : regions_) {
      // The end is exclusive: of two regions covering 1 to 2 and 2 to 3, only the second shows at
      // t = 2. Titles and captions follow the same rule.
      if (!(timed.start <= t && t < timed.end)) continue;
      const auto& region = timed.region;
      if (isFilter(region.kind)) {
        auto area = filterArea(region.rect, W, H);
        if (!area) continue;
        if (region.kind == ExportRegionKind::blur) {
          // The strength follows the picture's height so that a mark looks alike at different
          // resolutions: 12.96 at 1080 lines, with the floor of 8 taking over below about 667.
          blurArea(writable(), *area, std::max(0.012 * H, 8.0));
        } else {
          // Scaled in the same way: 21.6 at 1080 lines, and 8 below 400.
          pixelateArea(writable(), *area, std::max(0.02 * H, 8.0));
        }
      } else if (auto sprite = regionRenderer_->image(region, W, H)) {
        blendSprite(writable(), *sprite, 0, 0);
      }
    }
  }
  // 2. The recorded cursor.
  if (cursorPath_ && cursorRenderer_ && cursorStyle_.draw)
    cursorRenderer_->render(*cursorPath_, cursorStyle_, writable(), t);

  // 3. Crop, measured from the picture's own size.
  Rect extent{0, 0, W, H};
  if (crop_) extent = cropPixelRect(*crop_, W, H);
  // 4. Zoom within the cropped extent.
  ffmpeg::PixelRect from = insideFrame(extent.x, extent.y, extent.width, extent.height, source.width, source.height);
  if (!zoomTrack_.empty()) {
    if (auto z = zoomTrack_.rect(t)) {
      // The zoom rectangle is in fractions of the cropped extent, not of the whole picture, so a
      // zoom cannot bring back what the crop removed.
      const double ew = extent.width, eh = extent.height;
      const double zw = std::max(z->width * ew, 1.0);
      const double zh = std::max(z->height * eh, 1.0);
      double ox = z->x * ew;
      double oy = z->y * eh;
      // Pushes the window back inside the extent: with a width of 1920, a zoom of width 0.5 at x
      // 0.75 is 960 wide and would start at 1440, so it starts at 960.
      ox = std::min(std::isnan(ox) || ox < 0 ? 0.0 : ox, ew - zw);
      oy = std::min(std::isnan(oy) || oy < 0 ? 0.0 : oy, eh - zh);
      // A NaN width or height fails this test and the whole cropped extent stays in view. Adding
      // the extent's origin turns the window into source pixels.
      if (zw > 0 && zh > 0) from = insideFrame(extent.x + ox, extent.y + oy, zw, zh, source.width, source.height);
    }
  }
  // 5. Placement: camera layout, frame look, or the picture alone.
  placeScreen(ws, source, from, camera, t, out);

  // 6. Key labels, in the picture's rectangle measured from the bottom edge.
  if (keystrokeRenderer_) {
    const auto labels = keystrokeLabels_.at(t);
    if (!labels.empty()) {
      const Rect r = layout_ ? layout_->videoRect
                             : Rect{0, 0, static_cast<double>(outputWidth_), static_cast<double>(outputHeight_)};
      // Flips the vertical origin: in an output 1080 high, a picture at y 100 with height 800
      // begins 180 above the bottom edge.
      const Rect fromBottom{r.x, outputHeight_ - r.y - r.height, r.width, r.height};
      for (const auto& placed : keystrokeRenderer_->layout(labels, fromBottom, outputHeight_)) {
        blendSprite(out, *placed.plate, placed.x, placed.y, placed.opacity);
      }
    }
  }
  // 7. Titles, in list order.
  for (const auto& timed : titles_) {
    if (!(timed.start <= t && t < timed.end)) continue;
    // No null test is needed, because make() creates this renderer even when there are no titles.
    auto placed = titleRenderer_->image(timed.title, outputWidth_, outputHeight_);
    if (placed.sprite) blendSprite(out, *placed.sprite, placed.x, placed.y);
  }
  // 8. Captions, in list order.
  if (captionRenderer_) {
    for (const auto& caption : captions_) {
      if (!(caption.start <= t && t < caption.end)) continue;
      auto placed = captionRenderer_->image(caption.text, captionStyle_, outputWidth_, outputHeight_);
      if (placed.sprite) blendSprite(out, *placed.sprite, placed.x, placed.y);
    }
  }
}

// Each thing render() can draw or change needs a test here, or the frame would be handed on
// without it. Crop, frame, camera and key labels rule out the shortcut for the whole clip, even at
// moments without a label; zooms, regions, titles and captions count only while they are active.
bool FramePipeline::showsScreenAsIs(const ffmpeg::Picture* screen, double t) const {
  if (screen == nullptr || alpha_ || crop_ || frame_ || cameraEdits_ || keystrokeRenderer_) return false;
  if (cursorPath_ && cursorRenderer_ && cursorStyle_.draw) return false;
  if (screen->width() != outputWidth_ || screen->height() != outputHeight_) return false;
  // The output is opaque BT.709 limited range: any other picture is converted on the way.
  const YuvImage image = screen->view();
  if (image.hasAlpha || image.fullRange || image.matrix != YuvMatrix::bt709) return false;
  // Must stay the same half-open test as in render(), or the first or last frame of a mark could
  // go missing.
  const auto during = [t](double start, double end) { return start <= t && t < end; };
  if (!zoomTrack_.empty() && zoomTrack_.rect(t)) return false;
  if (regionRenderer_ && std::ranges::any_of(regions_, [&](const auto& r) { return during(r.start, r.end); }))
    return false;
  if (std::ranges::any_of(titles_, [&](const auto& title) { return during(title.start, title.end); })) return false;
  return !captionRenderer_ || std::ranges::none_of(captions_, [&](const auto& c) { return during(c.start, c.end); });
}

// Fills `out` with the screen picture in its place, then lays the camera over it. Without camera
// edits the place is fixed: the frame look's rectangle, or the full output.
void FramePipeline::placeScreen(FrameWorkspace& ws, const YuvImage& source, const ffmpeg::PixelRect& from,
                                const ffmpeg::Picture* camera, double t, const YuvImage& out) const {
  if (!cameraEdits_) {
    if (frame_ && layout_ && compositor_) {
      compositor_->place(ws.scaler, source, from, *frame_, *layout_, out);
    } else {
      ws.scaler.scale(source, from, out, {0, 0, out.width, out.height});
    }
    return;
  }
  // The camera layout at t decides where the screen picture goes.
  const auto entries = CameraGeometry::timeline(cameraLayouts_);
  const double radius = frame_ ? frame_->radius : 0;
  const CameraArrangement g =
      CameraGeometry::arrangementAt(entries, t, *cameraEdits_, outputWidth_, outputHeight_, video_, radius);
  // Without a frame look video_ is the whole output, so an unmoved screen picture leaves nothing
  // around it and needs no base canvas.
  if (g.screen == video_ && !frame_) {
    ws.scaler.scale(source, from, out, pixelRectOf(wholePixels(video_)));
  } else {
    FrameLayout layout;
    layout.canvasWidth = outputWidth_;
    layout.canvasHeight = outputHeight_;
    // The rectangle is part of the compositor's cache key, so rounding it lets movements smaller
    // than a pixel share one base canvas.
    layout.videoRect = {std::round(g.screen.x), std::round(g.screen.y), std::round(g.screen.width),
                        std::round(g.screen.height)};
    const double bezel = layout_ ? layout_->bezelWidth : 0;
    // The bezel shrinks with the picture: 40 pixels on a 1600-pixel video become 20 when the
    // layout narrows it to 800. The lower limit of 1 avoids dividing by zero.
    layout.bezelWidth = roundHalfAway(g.screen.width / std::max(video_.width, 1.0) * bezel);
    compositor_->place(ws.scaler, source, from, frame_ ? *frame_ : plainFrame_, layout, out);
  }
  // The screen picture is already in place here, so a missing or practically invisible camera just
  // ends the work.
  if (camera == nullptr || g.opacity <= 0.001) return;
  // Blurring writes into the picture, so it is done on the workspace's copy and the decoded camera
  // picture stays unchanged.
  if (blurRenderer_ && ffmpeg::copyPictureInto(*camera, ws.blurredCamera)) {
    blurRenderer_->apply(ws.blurredCamera->view());
    camera = ws.blurredCamera.get();
  }
  composeCamera(ws, *camera, g, out);
}

// Crops and scales the camera into a scratch picture of the box's size, then blends the backdrop
// and the camera over `out`. Called only with camera edits present, which guarantees the
// compositor used below.
void FramePipeline::composeCamera(FrameWorkspace& ws, const ffmpeg::Picture& camera, const CameraArrangement& g,
                                  const YuvImage& out) const {
  const IntRect box = wholePixels(g.camera);
  if (box.width < 1 || box.height < 1) return;
  const YuvImage image = camera.view();
  if (image.width <= 0 || image.height <= 0) return;
  // Aspect fill: the centred part of the camera picture with the box's proportions.
  const double ta = static_cast<double>(box.width) / box.height;
  const double ia = static_cast<double>(image.width) / image.height;
  double cw = image.width, ch = image.height;
  // A camera wider than the box loses its sides, a taller one its top and bottom: 1280x720 in a
  // square box keeps the middle 720x720, starting at x 280.
  if (ia > ta) {
    cw = ta * image.height;
  } else {
    ch = image.width / ta;
  }
  const ffmpeg::PixelRect crop =
      insideFrame((image.width - cw) / 2, (image.height - ch) / 2, cw, ch, image.width, image.height);
  // Reused from frame to frame while the box keeps its size; an animated layout that resizes the
  // box allocates anew.
  if (!ws.camera || ws.camera->width() != box.width || ws.camera->height() != box.height) {
    ws.camera = ffmpeg::allocatePicture(box.width, box.height, false);
    if (!ws.camera) return;
  }
  const YuvImage scaled = ws.camera->view();
  if (!ws.scaler.scale(image, crop, scaled, {0, 0, box.width, box.height})) return;
  // Mirroring comes after scaling so that it changes the scratch picture and not the camera's own.
  // The crop is centred, so the same part shows either way.
  if (cameraEdits_->mirror) mirrorHorizontally(scaled);
  FrameRenderer& drawing = compositor_->drawing();
  // Values just under 1 count as fully opaque; anything below 0 is raised to 0.
  const double opacity = g.opacity < 0.999 ? std::clamp(g.opacity, 0.0, 1.0) : 1.0;
  // Goes first so that the camera lies on top of it; sharing one opacity makes both fade together.
  if (auto backdrop = drawing.cameraBackdrop(box.width, box.height, g.cornerRadius, g.borderWidth, g.shadow)) {
    blendSprite(out, *backdrop, box.x, box.y, opacity);
  }
  if (auto mask = drawing.cameraMask(box.width, box.height, g.cornerRadius)) {
    blendMasked(out, scaled, box.x, box.y, *mask, opacity);
  }
}

}  // namespace kovane::native::render
