#pragma once

// Voice processing for the microphone: rumble cut below 80 Hz and steady background noise taken
// out with FFmpeg's FFT denoiser, on 32-bit float stereo at 48 kHz. Owned by one thread.

#include <functional>
#include <memory>

#include "bridge/NativeError.h"
#include "capture/Sources.h"

namespace kovane::native::ffmpeg {

class VoiceFilter {
 public:
  // AudioInitializationFailed "Voice isolation could not be enabled: ..." when the filters are
  // missing from this FFmpeg.
  static NativeResult<std::unique_ptr<VoiceFilter>> create();
  ~VoiceFilter();
  VoiceFilter(const VoiceFilter&) = delete;
  VoiceFilter& operator=(const VoiceFilter&) = delete;

  // Filters a block; what is ready comes out through `out` (the filter holds a little back),
  // stamped with the times of the samples it came from.
  void process(const capture::AudioBlock& block, const std::function<void(const capture::AudioBlock&)>& out);

 private:
  struct Graph;
  explicit VoiceFilter(std::unique_ptr<Graph> graph);
  std::unique_ptr<Graph> graph_;
};

}  // namespace kovane::native::ffmpeg
