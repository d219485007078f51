#pragma once

// Rendered frames of a composition, pulled in order by one writer thread. Behind it: one decode
// thread per source video track running forward, a few frame workers (each with its own scaler
// and scratch), and a reorder stage that hands frames out in order. Every queue between them is
// bounded, cancel is checked per frame, and the destructor stops and joins every thread. Frame
// times on the rate's grid are worked out as they are needed; only times off it are listed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/VideoDecoding.h"
#include "render/FrameDrawer.h"
#include "render/Timeline.h"

namespace kovane::native::render {

struct RenderedFrame {
  std::int64_t index = 0;  // position in the output sequence
  double time = 0;         // output seconds
  std::shared_ptr<ffmpeg::Picture> picture;
  // The same pixels as the frame before it (asked for with Options::markRepeats): what a writer
  // made of that frame serves this one too.
  bool repeat = false;
};

// The output times a source renders: the listed ones, or every frame k / rate that starts before
// the end.
struct FrameClock {
  std::vector<double> times;  // output seconds, ascending; when empty, the rate and end below
  int rate = 30;
  std::int64_t endTicks = 0;

  // Every frame of the rate, and besides them a frame at each of `extra` (output seconds,
  // ascending) that none of them is at; extra times outside the output are left out.
  static FrameClock gridWith(int rate, std::int64_t endTicks, const std::vector<double>& extra);

  std::int64_t count() const;
  double at(std::int64_t index) const;
};

class FrameSource {
 public:
  struct Options {
    FrameClock clock;
    int workers = 0;  // 0: a few, by the machine's cores
    // The size frames come out at; 0: the drawer's own. Each worker scales its frame.
    int width = 0;
    int height = 0;
    // Output ticks where a new clip begins: a screen picture missing after one is black, not the
    // previous clip's last picture.
    std::vector<std::int64_t> clipStarts;
    // Mark frames that show the same picture as the frame before them, unchanged: the recorder
    // writes a still screen's picture again and again, and a variable frame timing shows one
    // picture at several output times.
    bool markRepeats = false;
  };
  // `screenTrack` and `cameraTrack` are track indices of the composition (camera optional).
  FrameSource(std::shared_ptr<const Composition> composition, std::shared_ptr<const FrameDrawer> drawer,
              int screenTrack, std::optional<int> cameraTrack, Options options);
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  std::int64_t frameCount() const;
  int width() const;
  int height() const;
  // The next frame in order; none after the last one or after a cancel; the first failure of any
  // stage otherwise.
  NativeResult<std::optional<RenderedFrame>> next();
  // Stops every stage within a frame or two; safe from any thread.
  void cancel();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::vector<std::jthread> threads_;
};

}  // namespace kovane::native::render
