#pragma once

// Every sound stream of a media file (a recording's microphone and system sound) decoded in one
// pass over the file, resampled to one rate in mono and summed, handed out in time order from
// the file's time 0: the sound that levels are measured on and speech is recognised from.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "bridge/NativeError.h"

namespace kovane::native::ffmpeg {

// Owned by one thread.
class SoundMix {
 public:
  // Opens the container; a path that is not a readable media file fails with a platform error.
  // A rate of 0 hands the samples out at the first stream's own rate, resampling none of them
  // that already have it.
  static NativeResult<std::unique_ptr<SoundMix>> open(const std::filesystem::path& path, int sampleRate);
  ~SoundMix();

  // The rate the samples are handed out at.
  int rate() const;

  int streamCount() const;
  // Seconds of sound the container announces (its longest sound stream), 0 when it does not say.
  double announcedSeconds() const;
  // Opens a decoder per stream; fails with a platform error when one cannot be opened.
  NativeStatus openDecoders();

  // Hands out the mixed samples in order, in blocks as they become complete, until the end or
  // until `block` answers false (then the result is false). Each stream's sound stops where the
  // container says the stream ends, so encoder padding is not heard. A read or decoding failure
  // is a platform error.
  NativeResult<bool> run(const std::function<bool(const float* samples, std::size_t count)>& block);

 private:
  struct State;
  explicit SoundMix(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
