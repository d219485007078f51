#pragma once

// The screen's pictures on their way into the movie. The source hands each picture over on its
// own thread; from there on everything happens on the session's thread, one picture at a time:
// the picture moves to the recording's time (pauses cut out), the recording effects are drawn
// into a copy of it, and it goes to the encoder. On a still screen the last picture is sent again
// (ScreenRepeatClock says when, and the source when the pointer moved over it). The first picture
// fixes time zero of the side tracks.
//
// Threads: take() on the source's thread; everything else on the session's thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "capture/HostClock.h"
#include "capture/ScreenRepeatClock.h"
#include "capture/Sources.h"

namespace kovane::native {
class EffectsCompositor;
struct BgraBuffer;
namespace render {
struct BgraImage;
}
}  // namespace kovane::native

namespace kovane::native::capture {

class SessionCamera;
class SessionExecutor;
class SessionTiming;
class VideoEncoder;

// The picture's facts with the pixels of a drawn copy, which the sample then holds.
ScreenSample drawnSample(const ScreenSample& like, const std::shared_ptr<BgraBuffer>& buffer);

class PicturePath {
 public:
  PicturePath(SessionExecutor& executor, const SessionTiming& timing, VideoEncoder& encoder, std::int64_t fps);
  ~PicturePath();
  PicturePath(const PicturePath&) = delete;
  PicturePath& operator=(const PicturePath&) = delete;

  // The source's handler. A picture that finds two still waiting for the session's thread is a
  // counted drop: a busy machine loses pictures, not memory.
  void take(ScreenSample& sample);

  // Called with the recording time of every picture handed to the movie (taken or sent again),
  // right after it was handed over.
  void onHandedOver(std::function<void(HostTime)> handler) { handedOver_ = std::move(handler); }
  void setEffects(std::shared_ptr<EffectsCompositor> effects);
  // The webcam drawn into each picture and the camera track pair; set before the first picture.
  void setCamera(SessionCamera* camera) { camera_ = camera; }
  const std::shared_ptr<EffectsCompositor>& effects() const { return effects_; }
  // Every frame time: the still screen's picture again when it is due.
  void tick();

  // The recording time of the first picture (time zero of the cursor and keystroke tracks).
  std::optional<HostTime> origin() const { return origin_; }
  // Where the last picture was on the screen.
  std::optional<PixelArea> area() const { return area_; }

 private:
  struct Waiting;
  void handle(Waiting& picture);
  void deliver(const ScreenSample& picture, HostTime t, HostTime now);
  void keepLastScreen(const ScreenSample& sample);
  // The last picture again at recording time t (with effects: drawn afresh), unless a picture
  // already reached t.
  void repeatAt(HostTime t, HostTime now);
  // Effects or the webcam draw into a copy, so the captured picture is kept for the repeats.
  bool drawn() const;
  // The picture with the effects drawn into a copy of it (the copy alone without effects).
  std::shared_ptr<BgraBuffer> compose(const render::BgraImage& picture, const ScreenSample& like, HostTime now);

  SessionExecutor& executor_;
  const SessionTiming& timing_;
  VideoEncoder& encoder_;
  std::atomic<int> waiting_{0};  // pictures handed over and not yet handled

  std::function<void(HostTime)> handedOver_;
  std::shared_ptr<EffectsCompositor> effects_;
  SessionCamera* camera_ = nullptr;
  std::optional<HostTime> origin_;
  std::optional<PixelArea> area_;
  std::shared_ptr<BgraBuffer> lastScreen_;  // with effects: the last picture as captured
  ScreenSample lastSample_;                 // its place and size (its pixels are lastScreen_'s)
  ScreenSample lastDelivered_;              // without drawing: the last picture, held by its source
  ScreenRepeatClock repeatClock_;
};

}  // namespace kovane::native::capture
