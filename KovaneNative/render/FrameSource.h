#pragma once

// Rendered frames of an edited composition, pulled in order by one writer thread. Behind it: one
// decode thread per source video track running forward, a few frame workers (each with its own
// scaler and scratch), and a reorder stage that hands frames out in order. Every queue between
// them is bounded, cancel is checked per frame, and the destructor stops and joins every thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "NativeError.h"
#include "platform/ffmpeg/VideoDecoding.h"
#include "render/FramePipeline.h"
#include "render/Timeline.h"

namespace kovane::native::render {

struct RenderedFrame {
  std::int64_t index = 0;  // position in the output sequence
  double time = 0;         // output seconds
  std::shared_ptr<ffmpeg::Picture> picture;
};

class FrameSource {
 public:
  struct Options {
    std::vector<double> times;  // output seconds, ascending
    int workers = 0;            // 0: a few, by the machine's cores
  };
  // `screenTrack` and `cameraTrack` are track indices of the composition (camera optional).
  FrameSource(std::shared_ptr<const Composition> composition, std::shared_ptr<const FramePipeline> pipeline,
              int screenTrack, std::optional<int> cameraTrack, Options options);
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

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
