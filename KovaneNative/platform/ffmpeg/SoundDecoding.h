#pragma once

// Decoding and resampling sound for the renderer: one stream as interleaved float samples at a
// fixed rate and channel count, read by position on the stream's own timeline; and retiming a run
// of samples to another length (atempo).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/NativeError.h"

namespace kovane::native::ffmpeg {

// Owned by one thread at a time. Reads run forward; a read far ahead or behind seeks.
class SoundStreamReader {
 public:
  // `ordinal`: the n-th sound stream of the file.
  static NativeResult<std::unique_ptr<SoundStreamReader>> open(const std::filesystem::path& path, int ordinal,
                                                               int sampleRate, int channels);
  ~SoundStreamReader();

  // Frames [position, position + count) of the stream's timeline (frame 0 at time 0) into `out`
  // (count × channels floats); silence where the stream has no sound.
  NativeStatus read(std::int64_t position, std::size_t count, float* out);
  // The frame after the stream's last sound, once a read has reached the end; none before.
  std::optional<std::int64_t> end() const;

 private:
  struct State;
  explicit SoundStreamReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Stretches or squeezes interleaved stereo 48 kHz float sound by a rate (source seconds per
// output second) without changing its pitch. Owned by one thread.
class TempoStretch {
 public:
  static NativeResult<std::unique_ptr<TempoStretch>> make(double rate);
  ~TempoStretch();

  // Feeds source frames (none: the end of the source) and appends what comes out to `out`.
  NativeStatus push(const float* frames, std::size_t count, std::vector<float>& out);
  NativeStatus finish(std::vector<float>& out);

 private:
  struct State;
  explicit TempoStretch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
