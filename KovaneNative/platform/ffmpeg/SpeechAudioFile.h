#pragma once

// The sound speech is recognised from, kept between extraction and recognition: 16 kHz mono
// 16-bit linear PCM in a Core Audio Format (CAF) file written into a descriptor the caller made.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "bridge/NativeError.h"

namespace kovane::native::ffmpeg {

inline constexpr int kSpeechSampleRate = 16000;

// Owned by one thread. Does not close the descriptor.
class SpeechAudioWriter {
 public:
  static NativeResult<std::unique_ptr<SpeechAudioWriter>> open(int fd);
  ~SpeechAudioWriter();
  NativeStatus write(const std::int16_t* samples, std::size_t count);
  // Writes what is buffered and the header's final sizes.
  NativeStatus finish();

 private:
  struct State;
  explicit SpeechAudioWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Hands the file's samples out in blocks of at most `blockSamples`, in order, until the end or
// until `block` answers false (then false).
NativeResult<bool> readSpeechAudio(const std::filesystem::path& path, std::size_t blockSamples,
                                   const std::function<bool(const std::int16_t*, std::size_t)>& block);

}  // namespace kovane::native::ffmpeg
