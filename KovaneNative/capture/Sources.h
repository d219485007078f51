#pragma once

// The roles the capture session is fed by: a video source (the screen), audio sources (system
// sound, a microphone) and the pointer. The platform adapters implement them (X11 and PulseAudio
// here); a test may give the session other ones. Handlers run on the source's own thread and must
// not block it for long; a source's stop() returns once no handler of it runs any more, which is
// what lets the session release what the handlers use.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/NativeError.h"
#include "capture/HostClock.h"

namespace kovane::native::capture {

// A rectangle of the screen in root-window pixels.
struct PixelArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct PointerReading {
  std::int32_t x = 0;  // root pixels
  std::int32_t y = 0;
  std::uint32_t buttons = 0;  // 1 left, 2 right, higher bits other buttons
};

// One new picture of the screen. The pixels (BGRA, alpha undefined) stay valid during the
// handler's call, and after it for as long as a copy of `hold` lives (none: during the call
// only); the handler may draw on them before it hands them on. Without pixels (`bgra` null) the
// screen is as in the last picture, but the pointer moved over it or a button changed: the
// recording takes the last picture again at `time`, so its cursor track follows the pointer.
struct ScreenSample {
  std::uint8_t* bgra = nullptr;
  std::shared_ptr<const void> hold;
  int stride = 0;
  int width = 0;
  int height = 0;
  HostTime time = 0;
  PixelArea area;                 // where the picture is on the screen
  std::uint32_t missedTicks = 0;  // frame times skipped before this one (the source fell behind)
};

// Why a source stopped on its own.
struct SourceStop {
  enum class Kind { displayGone, windowGone, accessRevoked, other };
  Kind kind = Kind::other;
  std::string description;
};

class VideoSource {
 public:
  using SampleHandler = std::function<void(ScreenSample&)>;
  using StopHandler = std::function<void(const SourceStop&)>;
  virtual ~VideoSource() = default;
  // Everything that can fail is checked here; pictures follow on the source's thread, one per
  // frame time at most, only when the screen or the pointer changed.
  virtual NativeStatus start(SampleHandler onSample, StopHandler onStop) = 0;
  // Returns once no handler runs any more.
  virtual void stop() = 0;
};

// The two sounds of a recording, each a track of its own.
enum class AudioKind { systemAudio, microphone };

// Interleaved 32-bit float stereo at 48 kHz.
struct AudioBlock {
  const float* samples = nullptr;
  int frames = 0;
  HostTime time = 0;  // of the first sample
};

class AudioSource {
 public:
  using BlockHandler = std::function<void(const AudioBlock&)>;
  using StopHandler = std::function<void(const SourceStop&)>;
  virtual ~AudioSource() = default;
  virtual NativeStatus start(BlockHandler onBlock, StopHandler onStop) = 0;
  virtual void stop() = 0;
};

// The pointer as the cursor track samples it. One thread at a time (the session's); no thread of
// its own.
class PointerProbe {
 public:
  virtual ~PointerProbe() = default;
  // Where the pointer is now and which buttons are down; none when it cannot be told.
  virtual std::optional<PointerReading> position() = 0;
  // The shape name of the track ("arrow" when unknown) and the cursor image's height in pixels (0
  // when unknown).
  virtual std::pair<std::string, double> shape() = 0;
};

}  // namespace kovane::native::capture
