#pragma once

// Frame-sized BGRA buffers that are reused rather than allocated per frame. Bytes per pixel are
// blue, green, red and one padding byte that no reader takes for alpha; rows lie `stride` bytes apart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "bridge/NativeError.h"
#include "render/Images.h"

namespace kovane::native {

// A picture someone else owns: {data, width, height, stride}.
using BgraView = render::BgraImage;

struct BgraBuffer {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;
  // Whatever a drawing library keeps for this buffer (made once, released with the buffer).
  std::shared_ptr<void> attachment;

  BgraView view() { return {pixels.data(), width, height, stride}; }
};

// Hands out buffers of one size; a buffer goes back when its last holder lets go, also after the
// pool is gone. Any thread.
class BgraBufferPool {
 public:
  // Makes `minimum` buffers at once and at most `maximum` in all; throws std::bad_alloc.
  BgraBufferPool(int width, int height, std::size_t minimum, std::size_t maximum);

  // The same, or EncoderInitializationFailed "Could not allocate frame buffers for <purpose> (<status>)"
  // when the size has no pixels or the memory is not there.
  static NativeResult<std::unique_ptr<BgraBufferPool>> make(int width, int height, std::size_t minimum,
                                                            std::size_t maximum, std::string_view purpose);

  // A free buffer, or none when `maximum` are in use.
  std::shared_ptr<BgraBuffer> acquire();

 private:
  struct Shelf {
    std::mutex lock;
    std::vector<std::unique_ptr<BgraBuffer>> free;
    std::size_t made = 0;
  };
  std::unique_ptr<BgraBuffer> make() const;

  int width_;
  int height_;
  std::size_t maximum_;
  std::shared_ptr<Shelf> shelf_;
};

}  // namespace kovane::native
