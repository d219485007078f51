#pragma once

// The sound of a copy of kept parts: each sound track decoded from every part's start to its end
// and encoded anew as one track, so that it keeps in step with the copied pictures to the sample
// across every join (copied AAC packets could only start and end on the codec's 1024-sample frames,
// and each would begin with a frame decoded without the one before it).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/Handles.h"

struct AVFormatContext;
struct AVStream;

namespace kovane::native::ffmpeg {

class SoundStreamReader;

class PartSound {
 public:
  // The `ordinal`-th sound stream of `input` (`source`), as a new AAC track of `output` (added
  // here, before its header is written).
  static NativeResult<std::unique_ptr<PartSound>> open(const std::filesystem::path& input, int ordinal,
                                                       const AVStream& source, AVFormatContext& output);
  ~PartSound();
  PartSound(const PartSound&) = delete;
  PartSound& operator=(const PartSound&) = delete;

  // The sound up to `until` seconds of the output, from the part that starts at `partStart`
  // seconds of the recording and at `partAt` seconds of the output.
  NativeStatus produce(double partStart, double partAt, double until);
  // Encodes what is left.
  NativeStatus finish();

 private:
  PartSound(AVFormatContext& output, AVStream& stream, CodecContextPtr encoder,
            std::unique_ptr<SoundStreamReader> reader);
  NativeStatus encodeWaiting(std::size_t at, int count);
  NativeStatus encode(const AVFrame* frame);

  AVFormatContext& output_;
  AVStream& stream_;
  CodecContextPtr encoder_;
  std::unique_ptr<SoundStreamReader> reader_;
  FramePtr frame_;
  PacketPtr packet_;
  std::vector<float> waiting_;  // interleaved stereo, less than a frame
  std::int64_t produced_ = 0;   // output samples read so far
  std::int64_t encoded_ = 0;    // output samples given to the encoder
};

}  // namespace kovane::native::ffmpeg
